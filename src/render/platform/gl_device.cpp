/*
 * Draws fixed-function style scenes with OpenGL 3.3 core into a window, or at a reduced scale into
 * an off-screen target that is enlarged when the frame is shown. Setters mostly record into
 * state_, and drawSubset flushes what changed just before it draws, so OpenGL's own state has to
 * stay in step with the cached copies. The device, its textures and its meshes share one Context,
 * which lets a resource outlive the device and still free its objects. targetBound_ tells whether
 * the drawing target and viewport are in place, and pictureResolved_ whether the scaled picture
 * still has to be brought to the window. create must succeed first; a frame then goes from clear
 * through drawSubset to present.
 */
#include "render/platform/gl_device.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QPointer>
#include <QSurfaceFormat>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "base/log.h"
#include "render/platform/gl_window.h"
#include "render/platform/shm_presenter.h"
#include "render/render_scale.h"

namespace kestrane {

namespace {

// Vertex attribute slots of MeshVertex.
constexpr GLuint kPositionSlot = 0, kNormalSlot = 1, kUvSlot = 2;

// The game textures unit 0 only; the scaled picture is read from unit 1, so scaling it up
// disturbs none of the game's texture state.
constexpr GLint kUpscaleUnit = 1;

// OpenGL's names for the blend factors, from kBlendZero on; the state holds known factors only.
constexpr GLenum kGlBlendFactors[] = {
    GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
// Catches a table of the wrong length, not one in the wrong order: entries must follow the
// numbering that starts at kBlendZero.
static_assert(std::size(kGlBlendFactors) == kBlendInvSrcAlpha - kBlendZero + 1);

// Indexes without a range check, so pass only factors read back from state_, as setRenderState
// does.
GLenum glBlendFactor(uint32_t value) {
  return kGlBlendFactors[value - kBlendZero];
}

// OpenGL's minification filters, in the order of MinFilter.
constexpr GLint kGlMinFilters[] = {GL_NEAREST,
                                   GL_LINEAR,
                                   GL_NEAREST_MIPMAP_NEAREST,
                                   GL_LINEAR_MIPMAP_NEAREST,
                                   GL_NEAREST_MIPMAP_LINEAR,
                                   GL_LINEAR_MIPMAP_LINEAR};

// Where the picture is scaled up on a renderer named `renderer`: on the processor for the
// software rasterisers, unless KESTRANE_UPSCALE says "gl" or "processor".
GlDevice::Upscaling upscalingFor(std::string_view renderer) {
  // The environment variable wins over the renderer's name, and any other value in it falls
  // through to the name test. The null check comes first because a string_view must not be built
  // from a null pointer.
  const char* chosen = std::getenv("KESTRANE_UPSCALE");
  if (chosen && std::string_view(chosen) == "gl") return GlDevice::Upscaling::GlPass;
  if (chosen && std::string_view(chosen) == "processor") return GlDevice::Upscaling::Processor;
  // The name is searched for anywhere in the renderer string, since drivers add details around it:
  // "llvmpipe (LLVM ...)" matches too.
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer"})
    if (renderer.find(software) != std::string_view::npos) return GlDevice::Upscaling::Processor;
  return GlDevice::Upscaling::GlPass;
}

}  // namespace

// The OpenGL context and the surfaces it can be made current on, held by shared_ptr from the
// device and from each texture and mesh. The last holder to go destroys it.
struct GlDevice::Context {
  std::unique_ptr<QOpenGLContext> context;
  QPointer<GlWindow> window;
  // Resources that outlive the device or its window free their objects through this surface.
  std::unique_ptr<QOffscreenSurface> spare;

  // The context is released and destroyed before the spare surface, so it is never left current on
  // a surface that is gone.
  ~Context() {
    if (context && QOpenGLContext::currentContext() == context.get()) context->doneCurrent();
    context.reset();
    spare.reset();
  }

  // A context that is already current is left on whatever surface it has, without looking at
  // `window`. Code that changes the surface must therefore call doneCurrent first, as
  // releaseSurface does. The spare surface serves when the window is gone or has no native handle;
  // false means no OpenGL call may follow.
  bool makeCurrent() {
    if (!context) return false;
    if (QOpenGLContext::currentContext() == context.get()) return true;
    if (window && window->handle()) return context->makeCurrent(window);
    return spare && context->makeCurrent(spare.get());
  }
};

namespace {

// A texture name owned together with a share of the context, which keeps the context alive as long
// as the texture is.
class GlTexture : public Texture {
 public:
  GlTexture(std::shared_ptr<GlDevice::Context> context, GLuint name, bool opaque)
      : context_(std::move(context)), name_(name), opaque_(opaque) {}
  // Takes the functions from the context, not from the device, which may be gone by now. If the
  // context cannot be made current the name is not deleted here and goes when the context does.
  ~GlTexture() override {
    if (context_->makeCurrent()) context_->context->extraFunctions()->glDeleteTextures(1, &name_);
  }
  GLuint name() const { return name_; }
  // Every texel has full alpha.
  bool opaque() const { return opaque_; }

 private:
  std::shared_ptr<GlDevice::Context> context_;
  GLuint name_;
  bool opaque_;
};

// One vertex array with its two buffers; the subsets are ranges of a single index buffer, in the
// order of the MeshData subsets.
class GlMesh : public Mesh {
 public:
  // Counted in indices, not bytes or triangles; drawSubset turns `first` into a byte offset.
  struct Range {
    GLsizei first, count;
  };
  GlMesh(std::shared_ptr<GlDevice::Context> context, GLuint vao, GLuint vbo, GLuint ebo,
         std::vector<Range> ranges)
      : context_(std::move(context)), vao_(vao), vbo_(vbo), ebo_(ebo), ranges_(std::move(ranges)) {}
  ~GlMesh() override {
    if (!context_->makeCurrent()) return;
    QOpenGLExtraFunctions* gl = context_->context->extraFunctions();
    gl->glDeleteVertexArrays(1, &vao_);
    gl->glDeleteBuffers(1, &vbo_);
    gl->glDeleteBuffers(1, &ebo_);
  }
  uint32_t subsetCount() const override { return static_cast<uint32_t>(ranges_.size()); }
  GLuint vao() const { return vao_; }
  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  std::shared_ptr<GlDevice::Context> context_;
  GLuint vao_, vbo_, ebo_;
  std::vector<Range> ranges_;
};

}  // namespace

// Makes no OpenGL call; the context stays empty until init, which create runs.
GlDevice::GlDevice(GlWindow& window, int32_t width, int32_t height)
    : window_(&window),
      windowState_(window.state()),
      width_(width),
      height_(height),
      context_(std::make_shared<Context>()) {}

// Returns null for an empty size or when any step of init fails. The half-made device is then
// destroyed, so the destructor has to cope with whatever init had reached.
std::unique_ptr<GlDevice> GlDevice::create(GlWindow& window, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<GlDevice> device(new GlDevice(window, width, height));
  if (!device->init()) return nullptr;
  return device;
}

// The order matters: the window needs its native handle before the context can be made current on
// it, and gl_ is set only once that has worked. Each failure returns at once and leaves the
// clean-up to the destructor.
bool GlDevice::init() {
  if (!window_->handle()) window_->create();
  Context& c = *context_;
  c.window = window_;
  c.context = std::make_unique<QOpenGLContext>();
  c.context->setFormat(window_->requestedFormat());
  if (!c.context->create()) {
    logLine("no OpenGL context");
    return false;
  }
  const QSurfaceFormat got = c.context->format();
  // The platform may grant something other than the requested format, so what was actually
  // obtained is checked.
  if (got.version() < qMakePair(3, 3) || got.profile() != QSurfaceFormat::CoreProfile) {
    logLine("OpenGL " + std::to_string(got.majorVersion()) + "." +
            std::to_string(got.minorVersion()) + " core is too old, 3.3 is needed");
    return false;
  }
  c.spare = std::make_unique<QOffscreenSurface>();
  // Uses the format the context really got, so that the context can be made current on this
  // surface as well.
  c.spare->setFormat(c.context->format());
  c.spare->create();
  if (!c.context->makeCurrent(window_)) {
    logLine("cannot draw into the arena window with OpenGL");
    return false;
  }
  gl_ = c.context->extraFunctions();
  // glGetString may return null; the empty name then selects the OpenGL pass unless the
  // environment variable says otherwise.
  const auto* renderer = reinterpret_cast<const char*>(gl_->glGetString(GL_RENDERER));
  upscaling_ = upscalingFor(renderer ? renderer : "");

  for (int v = 0; v < kShaderVariants; ++v) {
    // All variants are built up front, so a shader that does not build fails the start and not a
    // later draw.
    programs_[v] = buildShaderProgram(*gl_, v);
    if (!programs_[v].name) return false;
  }

  gl_->glGenSamplers(1, &sampler_);
  // A sampler object overrides the filter and wrap settings of any texture bound to its unit. That
  // is why createTexture sets none, and why one applySampler call changes the filtering of every
  // texture drawn from unit 0.
  gl_->glBindSampler(0, sampler_);
  gl_->glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl_->glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
  applySampler();
  gl_->glActiveTexture(GL_TEXTURE0);

  // The platform's defaults: depth test less-or-equal with writes, counter-clockwise faces
  // culled (its front faces are the clockwise ones), no blending.
  gl_->glEnable(GL_DEPTH_TEST);
  gl_->glDepthFunc(GL_LEQUAL);
  gl_->glDepthMask(GL_TRUE);
  gl_->glFrontFace(GL_CW);
  applyCull();
  gl_->glDisable(GL_BLEND);
  gl_->glBlendFunc(GL_ONE, GL_ZERO);
  applyViewport();
  return true;
}

// Also runs after a failed init, when gl_ may still be null: the tests for nonzero names keep it
// from being used then.
GlDevice::~GlDevice() {
  // Released while the context is still there, in case this is the last reference to the texture.
  texture_.reset();
  Context& c = *context_;
  if (c.makeCurrent()) {
    freeScaleTarget();
    if (upscaleProgram_) gl_->glDeleteProgram(upscaleProgram_);
    if (upscaleVertexArray_) gl_->glDeleteVertexArrays(1, &upscaleVertexArray_);
    for (const ShaderProgram& p : programs_)
      if (p.name) gl_->glDeleteProgram(p.name);
    if (sampler_) gl_->glDeleteSamplers(1, &sampler_);
    c.context->doneCurrent();
  }
  // Resources still held elsewhere may free their objects while this context lives.
  c.window = nullptr;
  // Surviving textures and meshes free themselves through the spare surface. Without a valid one
  // the context is dropped now; their makeCurrent then returns false and their destructors do
  // nothing.
  if (!c.spare || !c.spare->isValid()) c.context.reset();
}

// Qt moves a context only from the thread it lives in and only while it is not current. Afterwards
// every call that touches OpenGL, including the release of textures and meshes, belongs on the new
// thread.
void GlDevice::moveContextToThread(QThread* thread) {
  Context& c = *context_;
  if (!c.context) return;
  if (QOpenGLContext::currentContext() == c.context.get()) c.context->doneCurrent();
  c.context->moveToThread(thread);
}

GlWindow* GlDevice::window() const {
  return window_;
}

// Lets go of the window's surface; until takeSurface, makeCurrent falls back to the spare one.
void GlDevice::releaseSurface() {
  Context& c = *context_;
  if (c.context && QOpenGLContext::currentContext() == c.context.get()) c.context->doneCurrent();
  c.window = nullptr;
}

void GlDevice::takeSurface() {
  // Releasing first matters: a context still current on the spare surface would pass the early
  // return in Context::makeCurrent and stay there.
  releaseSurface();
  context_->window = window_;
}

// gl_ is null until init has got a current context, so a true result also means gl_ may be used.
bool GlDevice::makeCurrent() {
  return gl_ && context_->makeCurrent();
}

// OpenGL counts rows from the bottom, so the gap below the picture is the origin: a window 800
// high with a 600 high picture gives 200. A window lower than the picture gives 0.
int GlDevice::windowOriginY() const {
  // The back buffer is drawn at the top left of the window, as large as the game asked for.
  return std::max(0, windowState_.height - height_);
}

// Puts the drawing target and its viewport in place. The unscaled branch binds no framebuffer: it
// relies on freeScaleTarget and setRenderScale having left the window's framebuffer bound.
void GlDevice::applyViewport() {
  if (scaled()) {
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, scaleTarget_);
    gl_->glViewport(0, 0, scaledWidth(), scaledHeight());
  } else {
    gl_->glViewport(0, windowOriginY(), width_, height_);
  }
  targetBound_ = true;
}

int32_t GlDevice::scaledWidth() const {
  // Rounded to the nearest pixel and at least 1: 801 wide at 50 percent is 400.5, which becomes
  // 401.
  return std::max(1, static_cast<int32_t>(std::lround(width_ * scalePercent_ / 100.0)));
}

int32_t GlDevice::scaledHeight() const {
  return std::max(1, static_cast<int32_t>(std::lround(height_ * scalePercent_ / 100.0)));
}

// Needs the context to be current when there is a target. The names go back to 0, so a second call
// does nothing, and the next draw sets its target again.
void GlDevice::freeScaleTarget() {
  if (!scaleTarget_) return;
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_->glDeleteFramebuffers(1, &scaleTarget_);
  gl_->glDeleteTextures(1, &scaleColor_);
  gl_->glDeleteRenderbuffers(1, &scaleDepth_);
  scaleTarget_ = scaleColor_ = scaleDepth_ = 0;
  targetBound_ = false;
}

void GlDevice::setRenderScale(int32_t percent) {
  // A percentage out of range means full size; it is not clamped to the nearest limit.
  if (percent < kLeastRenderScale || percent > kFullRenderScale) percent = kFullRenderScale;
  if (percent == scalePercent_ || !makeCurrent()) return;
  freeScaleTarget();
  scalePercent_ = percent;
  // The target about to be made holds no picture yet, so there is nothing to bring to the window
  // until something is cleared or drawn.
  pictureResolved_ = true;
  if (percent == kFullRenderScale) return;
  // Built on the first smaller scale and kept for later ones; the destructor frees it.
  if (!upscaleProgram_) {
    upscaleProgram_ = buildUpscaleProgram(*gl_, kUpscaleUnit);
    // The triangle needs no attributes, but core OpenGL draws nothing with no vertex array.
    if (upscaleProgram_) gl_->glGenVertexArrays(1, &upscaleVertexArray_);
  }
  // The picture is a texture, scaled up by a draw: the software rasteriser's scaling blit is
  // several times slower than drawing the picture itself.
  gl_->glActiveTexture(GL_TEXTURE0 + kUpscaleUnit);
  gl_->glGenTextures(1, &scaleColor_);
  gl_->glBindTexture(GL_TEXTURE_2D, scaleColor_);
  gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scaledWidth(), scaledHeight(), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, nullptr);
  // No sampler object is bound to this unit, so the filtering comes from the texture's own
  // settings. The default minification filter expects mipmaps, which this texture does not have.
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glGenRenderbuffers(1, &scaleDepth_);
  gl_->glBindRenderbuffer(GL_RENDERBUFFER, scaleDepth_);
  gl_->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, scaledWidth(), scaledHeight());
  gl_->glGenFramebuffers(1, &scaleTarget_);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, scaleTarget_);
  gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scaleColor_, 0);
  gl_->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scaleDepth_);
  // The program is required even where the processor does the scaling, because present falls back
  // to the OpenGL pass whenever showScaledOnProcessor returns false.
  const bool complete =
      upscaleProgram_ && gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  targetBound_ = false;
  if (!complete) {
    logLine("cannot draw at a smaller scale; drawing at full size");
    freeScaleTarget();
    scalePercent_ = kFullRenderScale;
  }
}

void GlDevice::resize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  // A scaled target is made again at the new size.
  const int32_t percent = scalePercent_;
  if (scaled() && makeCurrent()) freeScaleTarget();
  // Set to full first so that setRenderScale sees a change and builds a target of the new size;
  // with the old percentage still in place it would return early.
  scalePercent_ = kFullRenderScale;
  width_ = width;
  height_ = height;
  setRenderScale(percent);
}

// Draws the scaled picture into the window's back buffer, at most once per picture. It puts back
// the program, vertex array and switches it changed, because flushState and boundVertexArray_ send
// only differences and would not notice. Framebuffer and viewport are not put back; targetBound_
// makes the next draw do that.
void GlDevice::resolveScaledPicture() {
  if (!scaled() || pictureResolved_) return;
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_->glViewport(0, windowOriginY(), width_, height_);
  targetBound_ = false;
  // The copy replaces every pixel as it is; the game's own state comes back after it.
  GLint program = 0, vertexArray = 0;
  gl_->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  gl_->glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  // Any of these could drop or mix pixels of the copy: the depth test against old depths, blending
  // with the old picture, culling by the triangle's winding.
  const GLenum switches[] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE};
  bool on[std::size(switches)];
  for (size_t i = 0; i < std::size(switches); ++i) {
    on[i] = gl_->glIsEnabled(switches[i]);
    gl_->glDisable(switches[i]);
  }
  gl_->glUseProgram(upscaleProgram_);
  gl_->glBindVertexArray(upscaleVertexArray_);
  gl_->glActiveTexture(GL_TEXTURE0 + kUpscaleUnit);
  gl_->glBindTexture(GL_TEXTURE_2D, scaleColor_);
  gl_->glDrawArrays(GL_TRIANGLES, 0, 3);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);  // the next frame draws into it
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glBindVertexArray(static_cast<GLuint>(vertexArray));
  gl_->glUseProgram(static_cast<GLuint>(program));
  for (size_t i = 0; i < std::size(switches); ++i)
    if (on[i]) gl_->glEnable(switches[i]);
  pictureResolved_ = true;
}

void GlDevice::applySampler() {
  const SamplerFilters filters = state_.samplerFilters();
  gl_->glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER,
                           kGlMinFilters[static_cast<int>(filters.min)]);
  gl_->glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER,
                           filters.mag == MagFilter::Linear ? GL_LINEAR : GL_NEAREST);
}

void GlDevice::applyCull() {
  // Front means clockwise here, as init sets with glFrontFace.
  const FaceCull cull = state_.faceCull();
  if (cull == FaceCull::None) {
    gl_->glDisable(GL_CULL_FACE);
  } else {
    gl_->glEnable(GL_CULL_FACE);
    gl_->glCullFace(cull == FaceCull::Front ? GL_FRONT : GL_BACK);
  }
}

void GlDevice::setTransform(TransformState state, const Matrix& m) {
  state_.setTransform(state, m);
}

void GlDevice::setRenderState(RenderState state, uint32_t value) {
  // Nothing is sent when state_ returns false. Every accepted state other than the cull mode sends
  // both blend factors, since glBlendFunc takes them as a pair; blending itself is switched on and
  // off in flushState.
  if (!makeCurrent() || !state_.setRenderState(state, value)) return;
  if (state == RenderState::CullMode)
    applyCull();
  else
    gl_->glBlendFunc(glBlendFactor(state_.srcBlend()), glBlendFactor(state_.destBlend()));
}

void GlDevice::setSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
  if (stage != 0 || !makeCurrent()) return;  // the game textures stage 0 only
  if (state_.setSamplerState(stage, state, value)) applySampler();
}

void GlDevice::setLight(uint32_t index, const Light& light) {
  state_.setLight(index, light);
}

void GlDevice::lightEnable(uint32_t index, bool enable) {
  state_.lightEnable(index, enable);
}

void GlDevice::setMaterial(const Material& material) {
  state_.setMaterial(material);
}

void GlDevice::setTexture(uint32_t stage, const TexturePtr& texture) {
  if (stage != 0) return;
  // A texture from another device, or none, leaves the stage empty.
  TexturePtr own = dynamic_cast<const GlTexture*>(texture.get()) ? texture : nullptr;
  if (own == texture_) return;
  // Only noted here and bound in flushState, so several changes between two draws cost one bind.
  // The reference keeps the texture alive while it is set.
  texture_ = std::move(own);
  textureDirty_ = true;
}

void GlDevice::clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z, uint32_t) {
  if (!makeCurrent()) return;
  // Binds the target first, because the viewport read back below has to be that of the surface
  // being cleared.
  applyViewport();
  // The rectangle is in back-buffer pixels from the top left, clipped to the back buffer.
  const int x1 = std::clamp(rect.x1, 0, width_), x2 = std::clamp(rect.x2, 0, width_);
  const int y1 = std::clamp(rect.y1, 0, height_), y2 = std::clamp(rect.y2, 0, height_);
  if (x2 <= x1 || y2 <= y1) return;
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
    // The colour is packed as alpha, red, green, blue from the top byte down: 0x80ff4000 gives red
    // 1, green 64/255, blue 0 and alpha 128/255.
    gl_->glClearColor(((color >> 16) & 0xff) / 255.0f, ((color >> 8) & 0xff) / 255.0f,
                      (color & 0xff) / 255.0f, ((color >> 24) & 0xff) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearZBuffer) {
    gl_->glClearDepthf(std::clamp(z, 0.0f, 1.0f));
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // No stencil buffer: the 16-bit depth buffer has none.
  if (!mask) return;
  GLint viewport[4];
  gl_->glGetIntegerv(GL_VIEWPORT, viewport);
  // On the scaled target the rectangle covers the same share of the picture, outer edges out.
  const auto sx = [&](int x) { return x * viewport[2] / width_; };
  const auto sy = [&](int y) { return y * viewport[3] / height_; };
  // Rounds up where sx rounds down, so no partly covered pixel is left out. With width_ 800 on a
  // target 600 wide, x = 101 lies at 75.75: sx gives 75 and sxUp 76.
  const auto sxUp = [&](int x) { return (x * viewport[2] + width_ - 1) / width_; };
  const auto syUp = [&](int y) { return (y * viewport[3] + height_ - 1) / height_; };
  gl_->glEnable(GL_SCISSOR_TEST);
  // glClear ignores the viewport but obeys the scissor box. The box counts from the bottom, so its
  // lower edge comes from y2, the rectangle's bottom.
  gl_->glScissor(viewport[0] + sx(x1), viewport[1] + (viewport[3] - syUp(y2)), sxUp(x2) - sx(x1),
                 syUp(y2) - sy(y1));
  gl_->glClear(mask);
  gl_->glDisable(GL_SCISSOR_TEST);
  pictureResolved_ = false;
}

void GlDevice::beginScene() {
  if (makeCurrent()) applyViewport();
}

void GlDevice::endScene() {}

// Shows the frame by the processor if that is chosen and works, else by OpenGL. With the window
// not exposed, the picture is still resolved and the commands flushed, but no buffers are swapped.
void GlDevice::present() {
  if (!makeCurrent()) return;
  using Clock = std::chrono::steady_clock;
  // The scene is finished first, so that what follows is the showing alone.
  if (timeShowing_) gl_->glFinish();
  const Clock::time_point start = Clock::now();
  // Read before the swap, after which the back buffer's contents are undefined. The time of this
  // reading counts in lastShowMs_.
  if (captureOnPresent_) lastPresented_ = readPixels();
  // A window that is not on screen yet has nothing to show the frame in.
  const bool exposed = window_ && windowState_.exposed;
  shownOnProcessor_ = exposed && upscalingOnProcessor() && showScaledOnProcessor();
  if (!shownOnProcessor_) {
    resolveScaledPicture();
    if (exposed)
      context_->context->swapBuffers(window_);
    else
      gl_->glFlush();
  }
  lastShowMs_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads the scaled target into smallPicture_ and returns a view of it that holds until the next
// call. `format` picks the channel order, which the scaler passes through. It leaves the scaled
// target bound.
PixelRows GlDevice::readScaledPicture(uint32_t format) {
  const int32_t w = scaledWidth(), h = scaledHeight();
  smallPicture_.resize(static_cast<size_t>(w) * h * 4);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, scaleTarget_);
  gl_->glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl_->glReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, smallPicture_.data());
  // OpenGL's rows go from the bottom up.
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w) * 4;
  // Starts at the last row in memory and steps back: for 2 x 3 pixels a row is 8 bytes, the top
  // row is at byte 16 and the stride is -8.
  return {smallPicture_.data() + (h - 1) * row, w, h, -row};
}

// Returns false whenever any step is not possible, with pictureResolved_ untouched, so that
// present can still show the same picture through OpenGL.
bool GlDevice::showScaledOnProcessor() {
  // The surface the context draws on now: none while the window's native one is away.
  const GlWindow* surface = context_->window;
  if (!surface || !surface->handle()) return false;
  // Tried once per device: a failure is logged a single time and later frames go straight to the
  // OpenGL pass.
  if (!presenterTried_) {
    presenterTried_ = true;
    // The window's id names an X window only on X (not on Wayland, say).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      presenter_ = ShmPresenter::create();
    if (!presenter_) logLine("X cannot share memory with the game: OpenGL scales the picture up");
  }
  const auto window = static_cast<uint32_t>(surface->winId());
  if (!presenter_ || !presenter_->fits(window)) return false;
  const PixelRows canvas = presenter_->canvas(width_, height_);
  if (!canvas.top) return false;
  scaler_.scale(readScaledPicture(GL_BGRA), canvas);
  if (!presenter_->show(window)) return false;
  pictureResolved_ = true;
  return true;
}

// Sends what state_.nextDraw reports as changed since the last draw. The program is switched
// before any uniform is sent, since glUniform calls write to the program in use.
void GlDevice::flushState() {
  // The static cast holds because setTexture stores nothing but a GlTexture or null.
  const auto* texture = static_cast<const GlTexture*>(texture_.get());
  const DrawUpdate& d = state_.nextDraw(texture != nullptr, texture && texture->opaque());
  const ShaderProgram::Uniforms& u = programs_[d.variant].u;
  if (d.useProgram) gl_->glUseProgram(programs_[d.variant].name);
  if (d.sendProjection) gl_->glUniformMatrix4fv(u.projection, 1, GL_FALSE, &d.projection._11);
  if (d.sendTransforms) {
    gl_->glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &d.worldView._11);
    gl_->glUniformMatrix3fv(u.normalMatrix, 1, d.normal.transpose ? GL_TRUE : GL_FALSE,
                            d.normal.m.data());
  }
  if (d.sendLights) {
    const LightUniforms& l = d.lights;
    gl_->glUniform4fv(u.lightPosition, kShaderLights, l.position.data());
    gl_->glUniform3fv(u.lightDiffuse, kShaderLights, l.diffuse.data());
    gl_->glUniform3fv(u.lightAmbient, kShaderLights, l.ambient.data());
    gl_->glUniform4fv(u.lightAttenuation, kShaderLights, l.attenuation.data());
  }
  if (d.sendMaterial) {
    gl_->glUniform4fv(u.materialDiffuse, 1, d.material.diffuse.data());
    gl_->glUniform4fv(u.materialAmbient, 1, d.material.ambient.data());
    gl_->glUniform4fv(u.materialEmissive, 1, d.material.emissive.data());
  }
  if (textureDirty_) {
    gl_->glBindTexture(GL_TEXTURE_2D, texture ? texture->name() : 0);
    textureDirty_ = false;
  }
  if (d.setBlend) {
    if (d.blend)
      gl_->glEnable(GL_BLEND);
    else
      gl_->glDisable(GL_BLEND);
  }
}

void GlDevice::drawSubset(const Mesh& mesh, uint32_t subset) {
  // A mesh of another device type, a subset out of range or an empty one draws nothing and leaves
  // the state unflushed, so pending changes wait for the next real draw.
  const auto* m = dynamic_cast<const GlMesh*>(&mesh);
  if (!m || subset >= m->ranges().size() || !makeCurrent()) return;
  const GlMesh::Range& range = m->ranges()[subset];
  if (range.count == 0) return;
  if (!targetBound_) applyViewport();
  pictureResolved_ = false;
  flushState();
  if (boundVertexArray_ != m->vao()) {
    gl_->glBindVertexArray(m->vao());
    boundVertexArray_ = m->vao();
  }
  // The last argument is a byte offset into the index buffer bound to the vertex array: first = 36
  // gives 144.
  gl_->glDrawElements(
      GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
      reinterpret_cast<const void*>(static_cast<uintptr_t>(range.first) * sizeof(uint32_t)));
}

// Joins all subsets into one index buffer and uploads it with the vertices. Returns null when the
// context cannot be made current.
MeshPtr GlDevice::createMesh(const MeshData& data) {
  if (!makeCurrent()) return nullptr;
  std::vector<uint32_t> indices;
  std::vector<GlMesh::Range> ranges;
  const size_t vertexCount = data.vertices.size();
  for (const MeshData::Subset& s : data.subsets) {
    GlMesh::Range r{static_cast<GLsizei>(indices.size()), 0};
    // Whole triangles whose corners all exist; anything else would read past the vertices.
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      // A triangle with a missing corner is dropped alone and the rest of the subset stays. The
      // loop also ignores leftover indices: 7 of them make two triangles.
      if (s.indices[i] >= vertexCount || s.indices[i + 1] >= vertexCount ||
          s.indices[i + 2] >= vertexCount)
        continue;
      indices.insert(indices.end(), s.indices.begin() + i, s.indices.begin() + i + 3);
      r.count += 3;
    }
    // Added even when no triangle was kept, so that range numbers still match the subset numbers
    // callers pass to drawSubset.
    ranges.push_back(r);
  }
  GLuint vao = 0, vbo = 0, ebo = 0;
  gl_->glGenVertexArrays(1, &vao);
  gl_->glBindVertexArray(vao);
  // Keeps the cached binding true; otherwise drawSubset could skip a bind it needs.
  boundVertexArray_ = vao;
  gl_->glGenBuffers(1, &vbo);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo);
  gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(MeshVertex)),
                    data.vertices.data(), GL_STATIC_DRAW);
  gl_->glGenBuffers(1, &ebo);
  // This binding is recorded in the vertex array, so it must come after glBindVertexArray;
  // drawSubset then binds the vertex array alone.
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                    static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                    GL_STATIC_DRAW);
  const GLsizei stride = sizeof(MeshVertex);
  gl_->glEnableVertexAttribArray(kPositionSlot);
  gl_->glVertexAttribPointer(kPositionSlot, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(MeshVertex, px)));
  gl_->glEnableVertexAttribArray(kNormalSlot);
  gl_->glVertexAttribPointer(kNormalSlot, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(MeshVertex, nx)));
  gl_->glEnableVertexAttribArray(kUvSlot);
  gl_->glVertexAttribPointer(kUvSlot, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(MeshVertex, u)));
  return std::make_shared<GlMesh>(context_, vao, vbo, ebo, std::move(ranges));
}

TexturePtr GlDevice::createTexture(const ImageData& image) {
  // The size check keeps glTexImage2D from reading past the end of the pixels: a 2 x 2 image must
  // hold exactly 16 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4 || !makeCurrent())
    return nullptr;
  GLint maxSize = 0;
  gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (image.width > maxSize || image.height > maxSize) return nullptr;
  GLuint name = 0;
  // Works on unit 0, which the rest of the code leaves active, and so replaces the texture the
  // game has set there.
  gl_->glGenTextures(1, &name);
  gl_->glBindTexture(GL_TEXTURE_2D, name);
  gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows from the top go in first: texture coordinate v = 0 is the top of the picture, as the
  // meshes expect.
  gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, image.rgba.data());
  gl_->glGenerateMipmap(GL_TEXTURE_2D);
  textureDirty_ = true;  // the stage's own texture is bound again before the next draw
  bool opaque = true;
  // Looks at the alpha bytes only, the fourth of each pixel, and stops at the first that is not
  // 255. flushState hands the result to nextDraw.
  for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
  return std::make_shared<GlTexture>(context_, name, opaque);
}

// Returns the picture at full size, top row first, as RGBA; without a current context the result
// is empty. On a scaled target it brings the picture to the back buffer first, and the next draw
// binds its own target again.
ImageData GlDevice::readPixels() {
  ImageData out;
  if (!makeCurrent()) return out;
  out.width = width_;
  out.height = height_;
  if (upscalingOnProcessor()) {
    // What the window shows: the picture scaled up as present() scales it.
    out.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    scaler_.scale(readScaledPicture(GL_RGBA),
                  {out.rgba.data(), width_, height_, static_cast<std::ptrdiff_t>(width_) * 4});
    return out;
  }
  // The picture as the window shows it: where the frame was drawn, or where the scaled one went.
  GLint viewport[4];
  gl_->glGetIntegerv(GL_VIEWPORT, viewport);
  if (scaled()) {
    resolveScaledPicture();
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    targetBound_ = false;
    viewport[0] = 0;
    viewport[1] = windowOriginY();
  }
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width_) * height_ * 4);
  gl_->glReadBuffer(GL_BACK);
  gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->glReadPixels(viewport[0], viewport[1], width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
                    bottomUp.data());
  out.rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width_) * 4;
  // Turns OpenGL's bottom-up rows over: row 0 of the result is the last row read.
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(out.rgba.data() + y * row, bottomUp.data() + (height_ - 1 - y) * row, row);
  return out;
}

}  // namespace kestrane
