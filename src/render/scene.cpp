/*
 * Loads the scene's fixed lights, meshes and textures at start-up, then opens each frame and draws
 * vector segments. World carries everything between the two stages: the load functions fill its
 * models and vector texture, and the drawing functions read them, so loading comes first. Within a
 * frame openFrame() goes before drawVectorSegment(), because it clears the target and begins the
 * scene.
 */
#include "render/scene.h"

#include "base/world.h"
#include "render/model.h"

namespace kestrane {

namespace {

constexpr const char* kVectorTextureFile = "vec.tga";
constexpr const char* kArenaFile = "env5.x";
constexpr const char* kHandFile = "hand.x";
constexpr const char* kBulletFile = "one.x";
constexpr const char* kGunmanPrefix = "_brask";
constexpr int32_t kGunmanFrames = 7;

// The sky behind the arena.
constexpr uint32_t kSkyColor = colorXrgb(189, 239, 255);
// The arena mesh sits half a unit below the origin.
constexpr float kArenaDrop = -0.5f;

// The two point lights: a strong one below and in front, a faint one above and behind.
constexpr float kLightRange = 15000.0f;
// Direct3D divides a point light's colour by a0 + a1 * d + a2 * d * d. For light 0 at the origin,
// d * d = 300 * 300 + 100 * 100 = 100000, so the divisor is 3 + 0 + 1 = 4.
constexpr float kLightAttenuation0 = 3.0f;
constexpr float kLightAttenuation1 = 0.0f;
constexpr float kLightAttenuation2 = 0.00001f;
constexpr ColorValue kLight0Diffuse{0.81f, 0.81f, 0.81f, 0.81f};
constexpr ColorValue kLight0Specular{0.51f, 0.51f, 0.51f, 0.51f};
constexpr ColorValue kLight0Ambient{0.31f, 0.31f, 0.31f, 0.31f};
constexpr Vector3 kLight0Position{0.0f, -300.0f, 100.0f};
constexpr ColorValue kLight1Diffuse{0.021f, 0.021f, 0.021f, 0.021f};
constexpr ColorValue kLight1Specular{0.011f, 0.011f, 0.011f, 0.11f};
constexpr ColorValue kLight1Ambient{0.0031f, 0.0031f, 0.0031f, 0.0031f};
constexpr Vector3 kLight1Position{0.0f, 300.0f, -100.0f};

}  // namespace

void loadVectorTexture(World& w) {
  w.vectorTexture = createTextureFromFile(w, kVectorTextureFile);
}

void setupLights(World& w) {
  GraphicsDevice& device = *w.device;
  Light& light = w.sceneLight;
  // Starting from a fresh Light leaves the fields not set below at their defaults, even on a
  // second call.
  light = Light{};
  light.type = LightType::Point;
  light.position = kLight0Position;
  light.diffuse = kLight0Diffuse;
  light.specular = kLight0Specular;
  light.ambient = kLight0Ambient;
  light.range = kLightRange;
  light.attenuation0 = kLightAttenuation0;
  light.attenuation1 = kLightAttenuation1;
  light.attenuation2 = kLightAttenuation2;
  device.setLight(0, light);
  device.lightEnable(0, true);
  // Light 1 keeps light 0's type, range and attenuation.
  light.diffuse = kLight1Diffuse;
  light.specular = kLight1Specular;
  light.ambient = kLight1Ambient;
  light.position = kLight1Position;
  device.setLight(1, light);
  device.lightEnable(1, true);
}

// The list holds pointers, so each load fills World's own model. What loadMesh() returns becomes
// the subset count that drawVectorSegment() loops up to.
void loadSceneModels(World& w) {
  for (auto [model, file] : {std::pair<tmodel*, const char*>{&w.envModel, kArenaFile},
                             {&w.handModel, kHandFile},
                             {&w.bulletModel, kBulletFile}})
    model->count =
        loadMesh(w, file, model->mesh, model->materials, kFallbackTexture, model->textures);
}

void loadGunmanAnimation(World& w) {
  loadAnimation(w, w.gunmanAnim, kGunmanFrames, kGunmanPrefix);
}

void openFrame(World& w, Size arena) {
  GraphicsDevice& device = *w.device;
  device.clear({0, 0, arena.width, arena.height}, kClearTarget | kClearZBuffer, kSkyColor, 1.0f, 0);
  device.beginScene();
  device.setRenderState(RenderState::Lighting, 0);
  device.setRenderState(RenderState::CullMode, kCullNone);
  // Whatever is drawn after the arena must set its own world transform, as drawVectorSegment()
  // does, or it inherits this drop.
  device.setTransform(TransformState::World, matrixTranslation(0.0f, kArenaDrop, 0.0f));
  // The arena is lit by its textures alone; everything after it by the two lights.
  drawModel(device, w.envModel);
  device.setRenderState(RenderState::Lighting, 1);
}

// Vectors are rows here, so the position sits in the fourth row and is not scaled: a vertex at x =
// 10 in a segment placed at x = 5 lands at 10 * 0.1 + 5 = 6.
Matrix segmentMatrix(float x, float y, float z) {
  constexpr float kSegmentScale = 0.1f;
  Matrix m = matrixIdentity();
  m._11 = m._22 = m._33 = kSegmentScale;
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

void drawVectorSegment(World& w, const Matrix& world) {
  GraphicsDevice& device = *w.device;
  device.setTransform(TransformState::World, world);
  const tmodel& segment = w.bulletModel;
  if (!segment.mesh) return;
  for (int32_t j = 0; j < segment.count; ++j) {
    const size_t subset = static_cast<size_t>(j);
    // The count is kept apart from the two arrays, so each is checked; a subset with no material
    // is drawn with the one set before it.
    if (subset < segment.materials.size()) device.setMaterial(segment.materials[subset]);
    // An empty slot leaves the texture bound before it, as with any model.
    if (subset < segment.textures.size() && segment.textures[subset])
      device.setTexture(0, w.vectorTexture);
    device.drawSubset(*segment.mesh, static_cast<uint32_t>(j));
  }
}

}  // namespace kestrane
