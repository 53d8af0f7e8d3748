// The graphics device on OpenGL 3.3 core. One small shader pair does what the game expects of a
// fixed-function pipeline: row-vector matrices with a left-handed projection, per-vertex lighting
// by up to two lights, materials, texture stage 0 modulating the colour and giving the alpha, and
// render and sampler states that stay set until changed.
#pragma once

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPointer>
#include <array>
#include <memory>

#include "base/device.h"

namespace kestrane {

class GlWindow;

class GlDevice : public GraphicsDevice {
 public:
  // Null when the window cannot have an OpenGL 3.3 core context, or the shaders do not build.
  static std::unique_ptr<GlDevice> create(GlWindow& window, int32_t width, int32_t height);
  ~GlDevice() override;
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  void setTransform(TransformState state, const Matrix& m) override;
  void setRenderState(RenderState state, uint32_t value) override;
  void setSamplerState(uint32_t stage, SamplerState state, uint32_t value) override;
  void setLight(uint32_t index, const Light& light) override;
  void lightEnable(uint32_t index, bool enable) override;
  void setMaterial(const Material& material) override;
  void setTexture(uint32_t stage, const TexturePtr& texture) override;
  void clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) override;
  void beginScene() override;
  void endScene() override;
  void present() override;
  void drawSubset(const Mesh& mesh, uint32_t subset) override;
  MeshPtr createMesh(const MeshData& data) override;
  TexturePtr createTexture(const ImageData& image) override;

  // The back buffer as drawn since the last present, RGBA rows from the top; for tests and
  // screenshots.
  ImageData readPixels();
  // When on, every present first keeps a copy of the frame it shows (costly: for tests and
  // screenshots of whole game ticks only).
  void setCaptureOnPresent(bool on) { captureOnPresent_ = on; }
  const ImageData& lastPresentedFrame() const { return lastPresented_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Shared with the resources, which may outlive the device: they free their OpenGL objects
  // only while its context lives.
  struct Context;

 private:
  GlDevice(GlWindow& window, int32_t width, int32_t height);
  bool init();
  bool makeCurrent();
  void applyViewport();
  void applySampler();
  void flushState();

  QPointer<GlWindow> window_;
  int32_t width_, height_;
  std::shared_ptr<Context> context_;
  QOpenGLExtraFunctions* gl_ = nullptr;

  struct Uniforms {
    int worldView, projection, normalMatrix, texture;
    int materialDiffuse, materialAmbient, materialEmissive, globalAmbient;
    int lightPosition, lightDiffuse, lightAmbient, lightAttenuation;
  };
  // One program per kind of draw: lit or not, textured or not.
  struct Program {
    uint32_t name = 0;
    Uniforms u{};
  };
  static constexpr int kTexturedVariant = 1, kLitVariant = 2, kVariants = 4;
  std::array<Program, kVariants> programs_{};
  int current_ = 0;
  uint32_t sampler_ = 0;

  // The state the game has set, as it set it.
  Matrix world_, view_, projection_;
  bool lighting_ = true;
  uint32_t cullMode_ = kCullCounterClockwise;
  bool blend_ = false;
  bool blendOn_ = false;  // what OpenGL has: blending is skipped where it cannot change a pixel
  uint32_t srcBlend_ = kBlendOne, destBlend_ = kBlendZero;
  uint32_t magFilter_ = kFilterPoint, minFilter_ = kFilterPoint, mipFilter_ = kFilterNone;
  std::array<Light, 2> lights_{};
  std::array<bool, 2> lightOn_{};
  Material material_;
  TexturePtr texture_;
  uint32_t boundVertexArray_ = 0;
  bool captureOnPresent_ = false;
  ImageData lastPresented_;

  // What must be sent to the shader before the next draw.
  bool transformsDirty_ = true, projectionDirty_ = true, lightsDirty_ = true, materialDirty_ = true,
       textureDirty_ = true, blendDirty_ = true;
};

}  // namespace kestrane
