// A graphics device that records every call, for tests of what the game draws and in which
// order. Meshes and textures are real objects made from the decoded file data.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/device.h"

namespace kestrane {

class RecordingDevice : public GraphicsDevice {
 public:
  struct RecordedMesh : Mesh {
    explicit RecordedMesh(MeshData d, int id) : data(std::move(d)), id(id) {}
    uint32_t subsetCount() const override { return static_cast<uint32_t>(data.subsets.size()); }
    MeshData data;
    int id;
  };
  struct RecordedTexture : Texture {
    explicit RecordedTexture(ImageData i, int id) : image(std::move(i)), id(id) {}
    ImageData image;
    int id;
  };

  // One entry per call, e.g. "setRenderState Lighting 1", "drawSubset mesh=2 subset=0".
  std::vector<std::string> calls;
  // The state as the calls left it.
  std::map<TransformState, Matrix> transforms;
  std::map<RenderState, uint32_t> renderStates;
  std::map<SamplerState, uint32_t> samplerStates;
  std::map<uint32_t, Light> lights;
  std::map<uint32_t, bool> lightsEnabled;
  Material material;
  TexturePtr boundTexture;
  // Every draw with the state it was made in.
  struct Draw {
    int meshId;
    uint32_t subset;
    Matrix world;
    Material material;
    int textureId;  // 0 when no texture is bound
    bool lighting;
    bool alphaBlend;
  };
  std::vector<Draw> draws;
  int meshesCreated = 0, texturesCreated = 0;
  // Every drawSubset, recorded or not.
  long long drawCount = 0;
  // Off: only the device state is kept, no call or draw records (long runs stay fast and small).
  bool recording = true;

  void clearRecords() {
    calls.clear();
    draws.clear();
  }
  // Calls whose text starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;

  void setTransform(TransformState state, const Matrix& m) override;
  void setRenderState(RenderState state, uint32_t value) override;
  void setSamplerState(uint32_t stage, SamplerState state, uint32_t value) override;
  void setLight(uint32_t index, const Light& light) override;
  void lightEnable(uint32_t index, bool enable) override;
  void setMaterial(const Material& m) override;
  void setTexture(uint32_t stage, const TexturePtr& texture) override;
  void clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) override;
  void beginScene() override {
    if (recording) calls.push_back("beginScene");
  }
  void endScene() override {
    if (recording) calls.push_back("endScene");
  }
  void present() override {
    if (recording) calls.push_back("present");
  }
  void drawSubset(const Mesh& mesh, uint32_t subset) override;
  MeshPtr createMesh(const MeshData& data) override;
  TexturePtr createTexture(const ImageData& image) override;
};

}  // namespace kestrane
