// The graphics device on OpenGL 3.3 core: the context, the resources, the draws and the read-back.
// What the game expects of a fixed-function pipeline (row-vector matrices with a left-handed
// projection, per-vertex lighting by up to two lights, materials, texture stage 0 modulating the
// colour and giving the alpha, states that stay set until changed) is worked out by
// render/fixed_function.h and drawn by the shaders of gl_shaders.h.
#pragma once

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPointer>
#include <array>
#include <atomic>
#include <memory>

#include "base/device.h"
#include "render/fixed_function.h"
#include "render/picture_scaler.h"
#include "render/platform/gl_shaders.h"
#include "render/platform/gl_window.h"

namespace kestrane {

class ShmPresenter;

class GlDevice : public GraphicsDevice {
 public:
  // Null when the window cannot have an OpenGL 3.3 core context, or the shaders do not build.
  // On the window's thread; the device starts from the window's state as it is now.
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
  // Draws the 3-D picture into a target of `percent` of the back buffer's size, scaled up to it
  // with linear filtering at present; 100 draws straight into the window, as always. Anything
  // outside 50..100 counts as 100.
  void setRenderScale(int32_t percent);
  int32_t renderScale() const { return scalePercent_; }
  // How a picture drawn below 100 % reaches the window's size. A GL pass costs a graphics card
  // next to nothing, but a software rasteriser about what drawing the window's pixels costs;
  // there the picture is read back, scaled up on the processor and put on the window through X
  // shared memory instead. Chosen from the renderer (or KESTRANE_UPSCALE=gl or processor) when
  // the device is made; the processor's way falls back to the GL pass where X cannot take it.
  enum class Upscaling { GlPass, Processor };
  void setUpscaling(Upscaling upscaling) { upscaling_ = upscaling; }
  Upscaling upscaling() const { return upscaling_; }
  // The last present put a scaled picture on the window the processor's way; may be asked on
  // another thread than the drawing one (tests and benchmarks).
  bool lastShownOnProcessor() const { return shownOnProcessor_; }
  // When on, each present first waits for the scene to be drawn, so that lastShowMs() is the
  // showing alone: scaling the picture up, and presenting it.
  void setTimeShowing(bool on) { timeShowing_ = on; }
  double lastShowMs() const { return lastShowMs_; }
  // The window was resized: the frames drawn from now on are this big. On the drawing thread.
  void resize(int32_t width, int32_t height);
  // What the window's thread last said of the window; the device never asks the window itself.
  // On the drawing thread.
  void setWindowState(const WindowState& state) { windowState_ = state; }
  // Hands the context to `thread`; called on the thread that uses the device now, which must not
  // use it again until it is handed back. Drawing on another thread than the window's is what
  // Qt's threaded OpenGL allows (QOpenGLContext::supportsThreadedOpenGL).
  void moveContextToThread(QThread* thread);
  // The window's native surface is about to go: the thread drawing lets go of it, and until
  // takeSurface() the context frees what it must on a surface of its own.
  void releaseSurface();
  // The window has a native surface again: the next call draws on it.
  void takeSurface();
  GlWindow* window() const;

  // Shared with the resources, which may outlive the device: they free their OpenGL objects
  // only while its context lives.
  struct Context;

 private:
  GlDevice(GlWindow& window, int32_t width, int32_t height);
  bool init();
  bool makeCurrent();
  void applyViewport();
  int windowOriginY() const;
  bool scaled() const { return scaleTarget_ != 0; }
  int32_t scaledWidth() const;
  int32_t scaledHeight() const;
  void freeScaleTarget();
  // Draws the scaled picture over the window's back buffer, once per frame drawn.
  void resolveScaledPicture();
  bool upscalingOnProcessor() const { return scaled() && upscaling_ == Upscaling::Processor; }
  // The scaled target's picture in `format` (GL_RGBA or GL_BGRA) into smallPicture_, rows from
  // the top.
  PixelRows readScaledPicture(uint32_t format);
  // Scales the picture up on the processor and puts it on the window; false when the window
  // cannot take it that way (nothing was shown).
  bool showScaledOnProcessor();
  void applySampler();
  void applyCull();
  void flushState();

  QPointer<GlWindow> window_;  // the surface to draw on, never asked for its state
  WindowState windowState_;
  int32_t width_, height_;
  std::shared_ptr<Context> context_;
  QOpenGLExtraFunctions* gl_ = nullptr;

  std::array<ShaderProgram, kShaderVariants> programs_{};
  uint32_t sampler_ = 0;
  // The state the game has set, and what of it the shaders still need.
  FixedFunction state_;
  TexturePtr texture_;
  bool textureDirty_ = true;  // the stage's texture must be bound again before the next draw
  uint32_t boundVertexArray_ = 0;
  int32_t scalePercent_ = 100;  // of the back buffer's size
  // The scaled target: a framebuffer with a colour texture and depth, or none at 100 %.
  uint32_t scaleTarget_ = 0, scaleColor_ = 0, scaleDepth_ = 0;
  // What scales it up to the window, made the first time the picture is scaled.
  uint32_t upscaleProgram_ = 0, upscaleVertexArray_ = 0;
  Upscaling upscaling_ = Upscaling::GlPass;
  // The processor's way: made the first time it is needed (null if X cannot share memory).
  std::unique_ptr<ShmPresenter> presenter_;
  bool presenterTried_ = false;
  std::atomic<bool> shownOnProcessor_{false};
  PictureScaler scaler_;
  std::vector<uint8_t> smallPicture_;
  bool targetBound_ = false;     // the frame's target is bound and its viewport set
  bool pictureResolved_ = true;  // the window shows what the scaled target holds
  bool captureOnPresent_ = false;
  bool timeShowing_ = false;
  double lastShowMs_ = 0;
  ImageData lastPresented_;
};

}  // namespace kestrane
