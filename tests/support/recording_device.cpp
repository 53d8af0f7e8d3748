/*
 * Mirrors the device state in maps and fields and, while `recording` is on, adds a line of text to
 * `calls` for state changes, clears and draws. The setters store the new state before they look at
 * `recording`, so the state stays current in long runs with recording off. A recorded draw copies
 * that stored state, so what it shows depends on the setters called before it. The ids handed out
 * on creation name meshes and textures in both the text and the draw records.
 */
#include "support/recording_device.h"

#include <sstream>

namespace kestrane {

namespace {
const char* name(TransformState s) {
  switch (s) {
    case TransformState::World: return "World";
    case TransformState::View: return "View";
    case TransformState::Projection: return "Projection";
  }
  return "?";
}
const char* name(RenderState s) {
  switch (s) {
    case RenderState::Lighting: return "Lighting";
    case RenderState::CullMode: return "CullMode";
    case RenderState::AlphaBlendEnable: return "AlphaBlendEnable";
    case RenderState::SrcBlend: return "SrcBlend";
    case RenderState::DestBlend: return "DestBlend";
  }
  return "?";
}
const char* name(SamplerState s) {
  switch (s) {
    case SamplerState::MagFilter: return "MagFilter";
    case SamplerState::MinFilter: return "MinFilter";
    case SamplerState::MipFilter: return "MipFilter";
  }
  return "?";
}
}  // namespace

std::vector<std::string> RecordingDevice::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the start of the string, which makes
  // this a prefix test. An empty prefix matches every entry.
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

void RecordingDevice::setTransform(TransformState state, const Matrix& m) {
  transforms[state] = m;
  if (!recording) return;
  std::ostringstream s;
  // Only the translation goes into the text, so two matrices that differ in rotation or scale log
  // the same line; compare `transforms` for those.
  s << "setTransform " << name(state) << " " << m._41 << " " << m._42 << " " << m._43;
  calls.push_back(s.str());
}

void RecordingDevice::setRenderState(RenderState state, uint32_t value) {
  renderStates[state] = value;
  if (!recording) return;
  calls.push_back(std::string("setRenderState ") + name(state) + " " + std::to_string(value));
}

void RecordingDevice::setSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
  // The map has no stage in its key, so another stage would overwrite stage 0's value. Other
  // stages show only in the text.
  if (stage == 0) samplerStates[state] = value;
  if (!recording) return;
  calls.push_back("setSamplerState " + std::to_string(stage) + " " + name(state) + " " +
                  std::to_string(value));
}

void RecordingDevice::setLight(uint32_t index, const Light& light) {
  lights[index] = light;
  if (!recording) return;
  calls.push_back("setLight " + std::to_string(index));
}

void RecordingDevice::lightEnable(uint32_t index, bool enable) {
  lightsEnabled[index] = enable;
  if (!recording) return;
  calls.push_back("lightEnable " + std::to_string(index) + " " + (enable ? "1" : "0"));
}

void RecordingDevice::setMaterial(const Material& m) {
  material = m;
  if (!recording) return;
  calls.push_back("setMaterial");
}

void RecordingDevice::setTexture(uint32_t stage, const TexturePtr& texture) {
  if (stage == 0) boundTexture = texture;
  if (!recording) return;
  // The cast gives null for an unbound texture as well as for one of another type, and both are
  // logged as 0.
  const auto* t = dynamic_cast<const RecordedTexture*>(texture.get());
  calls.push_back("setTexture " + std::to_string(stage) + " " + std::to_string(t ? t->id : 0));
}

void RecordingDevice::clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil) {
  if (!recording) return;
  std::ostringstream s;
  // The colour alone is in hex, without a prefix: 255 reads "color=ff". Switching back to decimal
  // keeps the stencil readable.
  s << "clear " << rect.x1 << "," << rect.y1 << "," << rect.x2 << "," << rect.y2 << " flags="
    << flags << " color=" << std::hex << color << std::dec << " z=" << z << " stencil=" << stencil;
  calls.push_back(s.str());
}

void RecordingDevice::drawSubset(const Mesh& mesh, uint32_t subset) {
  // clearRecords leaves this counter alone, so it can exceed the size of `draws`.
  ++drawCount;
  if (!recording) return;
  const auto* m = dynamic_cast<const RecordedMesh*>(&mesh);
  const auto* t = dynamic_cast<const RecordedTexture*>(boundTexture.get());
  const int meshId = m ? m->id : 0;
  // The state is copied, so later setters don't change this record. Looking up a state that was
  // never set adds a zero entry to the map, so lighting and blending then read as off.
  draws.push_back({meshId, subset, transforms[TransformState::World], material, t ? t->id : 0,
                   renderStates[RenderState::Lighting] != 0,
                   renderStates[RenderState::AlphaBlendEnable] != 0});
  calls.push_back("drawSubset mesh=" + std::to_string(meshId) + " subset=" +
                  std::to_string(subset));
}

MeshPtr RecordingDevice::createMesh(const MeshData& data) {
  // Counting up before use makes the first id 1, which leaves 0 free to mean no recorded mesh.
  return std::make_shared<RecordedMesh>(data, ++meshesCreated);
}

TexturePtr RecordingDevice::createTexture(const ImageData& image) {
  return std::make_shared<RecordedTexture>(image, ++texturesCreated);
}

}  // namespace kestrane
