#include "render/platform/gl_device.h"

#include <malloc.h>

#include <QOffscreenSurface>
#include <QPointer>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/platform/gl_window.h"

namespace kestrane {

namespace {

constexpr int kLights = 2;

// The software rasteriser bins every frame into command memory it takes from the C heap and
// frees again once the frame is drawn. With the allocator's defaults the freed top of the heap
// goes back to the kernel at once and comes back next frame as fresh pages, one page fault per
// 4 KiB: in a busy frame that cost more than all the drawing on the main thread. The frame's
// memory is kept in the process instead; it is the same few megabytes every frame.
constexpr int kKeptHeapBytes = 512 << 20;
constexpr int kLargestHeapBlock = 32 << 20;

void keepFrameMemory() {
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
}

// Vertex attribute slots of MeshVertex.
constexpr GLuint kPositionSlot = 0, kNormalSlot = 1, kUvSlot = 2;

// Matrices arrive in row-vector form (v' = v x M, row-major). Uploaded as they lie, GLSL reads
// each as its transpose, so `M * v` in the shader is the same product.
// The shaders come in four variants, lit or not and textured or not, so that no pixel pays for
// what its draw does not use: the software rasteriser runs both sides of a branch on a uniform,
// and an unlit draw (the whole arena) needs neither the colour varying nor the multiply by white.
const char* kVertexShader = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;

uniform mat4 worldView;
uniform mat4 projection;
#if TEXTURED
out vec2 texCoord;
#endif
#if LIT
uniform mat3 normalMatrix;
uniform vec4 materialDiffuse;
uniform vec4 materialAmbient;
uniform vec4 materialEmissive;
uniform vec3 globalAmbient;
// A light switched off has black colours here; a directional light has its direction (towards
// the light) in place of a position, w = 0, no attenuation and no range.
uniform vec4 lightPosition[2];     // camera space; w 1 for a point light, 0 for a directional one
uniform vec3 lightDiffuse[2];
uniform vec3 lightAmbient[2];
uniform vec4 lightAttenuation[2];  // constant, linear, quadratic, range
// The alpha is the material's for the whole draw: only the colour varies across a triangle,
// and each varying costs the rasteriser a plane equation per triangle and a value per pixel.
out vec3 vertexColor;

// Written without branches: the software rasteriser shades vertices many at a time.
void addLight(vec4 position, vec3 lightDiffuse, vec3 lightAmbient, vec4 attenuation, vec3 p,
              vec3 n, inout vec3 ambient, inout vec3 diffuse) {
  vec3 d = position.xyz - p * position.w;
  float dist = length(d);
  vec3 toLight = d / max(dist, 1e-30);
  float den = attenuation.x + attenuation.y * dist + attenuation.z * dist * dist;
  float k = (den > 0.0 ? 1.0 / den : 1.0) * step(dist, attenuation.w);
  ambient += k * lightAmbient;
  diffuse += k * max(dot(n, toLight), 0.0) * lightDiffuse;
}
#endif

void main() {
  vec4 p = worldView * vec4(inPosition, 1.0);
  gl_Position = projection * p;
#if TEXTURED
  texCoord = inUv;
#endif
#if LIT
  // Lit per vertex in camera space. The normal is not renormalised: a scaled world transform
  // changes its length, and with it the strength of the diffuse light.
  vec3 n = normalMatrix * inNormal;
  vec3 ambient = globalAmbient;
  vec3 diffuse = vec3(0.0);
  addLight(lightPosition[0], lightDiffuse[0], lightAmbient[0], lightAttenuation[0], p.xyz, n,
           ambient, diffuse);
  addLight(lightPosition[1], lightDiffuse[1], lightAmbient[1], lightAttenuation[1], p.xyz, n,
           ambient, diffuse);
  vec3 c = materialEmissive.rgb + materialAmbient.rgb * ambient + materialDiffuse.rgb * diffuse;
  vertexColor = clamp(c, 0.0, 1.0);
#endif
}
)";

// Indexed by the device's variant bits: textured 1, lit 2.
const char* const kVariantDefines[] = {
    "#define LIT 0\n#define TEXTURED 0\n", "#define LIT 0\n#define TEXTURED 1\n",
    "#define LIT 1\n#define TEXTURED 0\n", "#define LIT 1\n#define TEXTURED 1\n"};

// Texture stage 0: colour = texture x vertex colour, alpha = the texture's alone. Unlit, the
// vertex colour is white: the texture as it is, or white where there is none.
const char* kFragmentShader = R"(
#if TEXTURED
in vec2 texCoord;
uniform sampler2D stage0;
#endif
#if LIT
in vec3 vertexColor;
uniform vec4 materialDiffuse;
#endif
out vec4 fragColor;

void main() {
#if TEXTURED && LIT
  vec4 t = texture(stage0, texCoord);
  fragColor = vec4(vertexColor * t.rgb, t.a);
#elif TEXTURED
  fragColor = texture(stage0, texCoord);
#elif LIT
  fragColor = vec4(vertexColor, clamp(materialDiffuse.a, 0.0, 1.0));
#else
  fragColor = vec4(1.0);
#endif
}
)";

// The left-handed projection gives depth in [0, w]; OpenGL clips it to [-w, w].
Matrix toGlClipSpace(const Matrix& projection) {
  Matrix c = matrixIdentity();
  c._33 = 2.0f;
  c._43 = -1.0f;
  return matrixMultiply(projection, c);
}

// The matrix for normals, as GLSL reads a row-major array uploaded with transposition: the
// inverse of the world-view's 3x3 (in column form that is the inverse transpose of the row-form
// matrix). A singular matrix is used as it is.
void normalMatrixOf(const Matrix& m, float out[9], bool& transpose) {
  const double a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31,
               h = m._32, k = m._33;
  const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  if (det == 0.0 || !std::isfinite(det)) {
    const float plain[9] = {m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33};
    std::memcpy(out, plain, sizeof plain);
    transpose = false;
    return;
  }
  const double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                         (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(inv[i]);
  transpose = true;
}

Vector3 transformPoint(const Vector3& v, const Matrix& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
          v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
          v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

Vector3 transformDirection(const Vector3& v, const Matrix& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
          v.x * m._13 + v.y * m._23 + v.z * m._33};
}

GLenum blendFactor(uint32_t value) {
  switch (value) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
  }
  return GL_ONE;
}

bool knownBlend(uint32_t value) {
  return value >= kBlendZero && value <= kBlendInvSrcAlpha;
}

}  // namespace

struct GlDevice::Context {
  std::unique_ptr<QOpenGLContext> context;
  QPointer<GlWindow> window;
  // Resources that outlive the device or its window free their objects through this surface.
  std::unique_ptr<QOffscreenSurface> spare;

  ~Context() {
    if (context && QOpenGLContext::currentContext() == context.get()) context->doneCurrent();
    context.reset();
    spare.reset();
  }

  bool makeCurrent() {
    if (!context) return false;
    if (QOpenGLContext::currentContext() == context.get()) return true;
    if (window && window->handle()) return context->makeCurrent(window);
    return spare && context->makeCurrent(spare.get());
  }
};

namespace {

class GlTexture : public Texture {
 public:
  GlTexture(std::shared_ptr<GlDevice::Context> context, GLuint name, bool opaque)
      : context_(std::move(context)), name_(name), opaque_(opaque) {}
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

class GlMesh : public Mesh {
 public:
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

GlDevice::GlDevice(GlWindow& window, int32_t width, int32_t height)
    : window_(&window), width_(width), height_(height), context_(std::make_shared<Context>()) {
  world_ = view_ = projection_ = matrixIdentity();
}

std::unique_ptr<GlDevice> GlDevice::create(GlWindow& window, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<GlDevice> device(new GlDevice(window, width, height));
  if (!device->init()) return nullptr;
  return device;
}

bool GlDevice::init() {
  keepFrameMemory();
  if (!window_->handle()) window_->create();
  Context& c = *context_;
  c.window = window_;
  c.context = std::make_unique<QOpenGLContext>();
  c.context->setFormat(window_->requestedFormat());
  if (!c.context->create()) {
    std::fprintf(stderr, "kestrane: no OpenGL context\n");
    return false;
  }
  const QSurfaceFormat got = c.context->format();
  if (got.version() < qMakePair(3, 3) || got.profile() != QSurfaceFormat::CoreProfile) {
    std::fprintf(stderr, "kestrane: OpenGL %d.%d core is too old, 3.3 is needed\n",
                 got.majorVersion(), got.minorVersion());
    return false;
  }
  c.spare = std::make_unique<QOffscreenSurface>();
  c.spare->setFormat(c.context->format());
  c.spare->create();
  if (!c.context->makeCurrent(window_)) {
    std::fprintf(stderr, "kestrane: cannot draw into the arena window with OpenGL\n");
    return false;
  }
  gl_ = c.context->extraFunctions();

  auto compile = [&](GLenum kind, const char* source, const char* variant) -> GLuint {
    const GLuint shader = gl_->glCreateShader(kind);
    const char* parts[] = {"#version 330 core\n", variant, source};
    gl_->glShaderSource(shader, 3, parts, nullptr);
    gl_->glCompileShader(shader);
    GLint ok = 0;
    gl_->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      gl_->glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
      std::fprintf(stderr, "kestrane: shader does not compile: %s\n", log);
      gl_->glDeleteShader(shader);
      return 0;
    }
    return shader;
  };
  for (int v = 0; v < kVariants; ++v) {
    const char* variant = kVariantDefines[v];
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, variant);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, variant);
    if (!vs || !fs) {
      if (vs) gl_->glDeleteShader(vs);
      if (fs) gl_->glDeleteShader(fs);
      return false;
    }
    Program& p = programs_[v];
    p.name = gl_->glCreateProgram();
    gl_->glAttachShader(p.name, vs);
    gl_->glAttachShader(p.name, fs);
    gl_->glLinkProgram(p.name);
    gl_->glDeleteShader(vs);
    gl_->glDeleteShader(fs);
    GLint linked = 0;
    gl_->glGetProgramiv(p.name, GL_LINK_STATUS, &linked);
    if (!linked) {
      std::fprintf(stderr, "kestrane: shaders do not link\n");
      return false;
    }
    gl_->glUseProgram(p.name);
    // A uniform a variant does not use has no location, and setting it does nothing.
    auto at = [&](const char* name) { return gl_->glGetUniformLocation(p.name, name); };
    p.u = {at("worldView"),        at("projection"),      at("normalMatrix"),
           at("stage0"),           at("materialDiffuse"), at("materialAmbient"),
           at("materialEmissive"), at("globalAmbient"),   at("lightPosition"),
           at("lightDiffuse"),     at("lightAmbient"),    at("lightAttenuation")};
    gl_->glUniform1i(p.u.texture, 0);
    // The platform's ambient render state starts black and the game never sets it.
    gl_->glUniform3f(p.u.globalAmbient, 0, 0, 0);
  }
  current_ = kVariants - 1;

  gl_->glGenSamplers(1, &sampler_);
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
  setRenderState(RenderState::CullMode, kCullCounterClockwise);
  gl_->glDisable(GL_BLEND);
  gl_->glBlendFunc(GL_ONE, GL_ZERO);
  applyViewport();
  return true;
}

GlDevice::~GlDevice() {
  texture_.reset();
  Context& c = *context_;
  if (c.makeCurrent()) {
    for (const Program& p : programs_)
      if (p.name) gl_->glDeleteProgram(p.name);
    if (sampler_) gl_->glDeleteSamplers(1, &sampler_);
    c.context->doneCurrent();
  }
  // Resources still held elsewhere may free their objects while this context lives.
  c.window = nullptr;
  if (!c.spare || !c.spare->isValid()) c.context.reset();
}

bool GlDevice::makeCurrent() {
  return gl_ && context_->makeCurrent();
}

void GlDevice::applyViewport() {
  // The back buffer is drawn at the top left of the window, as large as the game asked for.
  const int windowHeight =
      window_ ? static_cast<int>(std::lround(window_->height() * window_->devicePixelRatio())) : 0;
  const int y = std::max(0, windowHeight - height_);
  gl_->glViewport(0, y, width_, height_);
}

void GlDevice::applySampler() {
  const bool linearMin = minFilter_ >= kFilterLinear;
  GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
  if (mipFilter_ == kFilterPoint)
    min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else if (mipFilter_ >= kFilterLinear)
    min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  gl_->glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, min);
  gl_->glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER,
                           magFilter_ >= kFilterLinear ? GL_LINEAR : GL_NEAREST);
}

void GlDevice::setTransform(TransformState state, const Matrix& m) {
  switch (state) {
    case TransformState::World:
      world_ = m;
      break;
    case TransformState::View:
      view_ = m;
      lightsDirty_ = true;  // lights are kept in world space and lit in camera space
      break;
    case TransformState::Projection:
      projection_ = m;
      projectionDirty_ = true;
      return;
  }
  transformsDirty_ = true;
}

void GlDevice::setRenderState(RenderState state, uint32_t value) {
  if (!makeCurrent()) return;
  switch (state) {
    case RenderState::Lighting:
      if (lighting_ == (value != 0)) return;
      lighting_ = value != 0;
      break;
    case RenderState::CullMode:
      if (value == kCullNone) {
        gl_->glDisable(GL_CULL_FACE);
      } else if (value == kCullClockwise || value == kCullCounterClockwise) {
        gl_->glEnable(GL_CULL_FACE);
        gl_->glCullFace(value == kCullClockwise ? GL_FRONT : GL_BACK);
      } else {
        return;  // not a cull mode: the state stays as it was
      }
      cullMode_ = value;
      break;
    case RenderState::AlphaBlendEnable:
      if (blend_ == (value != 0)) return;
      blend_ = value != 0;
      blendDirty_ = true;
      break;
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
      if (!knownBlend(value) || (state == RenderState::SrcBlend ? srcBlend_ : destBlend_) == value)
        return;
      (state == RenderState::SrcBlend ? srcBlend_ : destBlend_) = value;
      gl_->glBlendFunc(blendFactor(srcBlend_), blendFactor(destBlend_));
      blendDirty_ = true;
      break;
  }
}

void GlDevice::setSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
  if (stage != 0 || !makeCurrent()) return;  // the game textures stage 0 only
  const uint32_t before[3] = {magFilter_, minFilter_, mipFilter_};
  switch (state) {
    case SamplerState::MagFilter:
      magFilter_ = value;
      break;
    case SamplerState::MinFilter:
      minFilter_ = value;
      break;
    case SamplerState::MipFilter:
      mipFilter_ = value;
      break;
  }
  // The game sets its filters on every tick; a sampler change is worth making only when real.
  if (before[0] != magFilter_ || before[1] != minFilter_ || before[2] != mipFilter_) applySampler();
}

void GlDevice::setLight(uint32_t index, const Light& light) {
  if (index >= kLights) return;
  lights_[index] = light;
  lightsDirty_ = true;
}

void GlDevice::lightEnable(uint32_t index, bool enable) {
  if (index >= kLights) return;
  lightOn_[index] = enable;
  lightsDirty_ = true;
}

void GlDevice::setMaterial(const Material& material) {
  // Every subset sets its material: most of them are the one already set.
  static_assert(sizeof(Material) == 17 * sizeof(float), "compared as plain floats");
  if (std::memcmp(&material, &material_, sizeof(Material)) == 0) return;
  material_ = material;
  materialDirty_ = true;
}

void GlDevice::setTexture(uint32_t stage, const TexturePtr& texture) {
  if (stage != 0) return;
  // A texture from another device, or none, leaves the stage empty.
  TexturePtr own = dynamic_cast<const GlTexture*>(texture.get()) ? texture : nullptr;
  if (own == texture_) return;
  texture_ = std::move(own);
  textureDirty_ = true;
}

void GlDevice::clear(const ClearRect& rect, uint32_t flags, uint32_t color, float z, uint32_t) {
  if (!makeCurrent()) return;
  applyViewport();
  // The rectangle is in back-buffer pixels from the top left, clipped to the back buffer.
  const int x1 = std::clamp(rect.x1, 0, width_), x2 = std::clamp(rect.x2, 0, width_);
  const int y1 = std::clamp(rect.y1, 0, height_), y2 = std::clamp(rect.y2, 0, height_);
  if (x2 <= x1 || y2 <= y1) return;
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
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
  gl_->glEnable(GL_SCISSOR_TEST);
  gl_->glScissor(viewport[0] + x1, viewport[1] + (height_ - y2), x2 - x1, y2 - y1);
  gl_->glClear(mask);
  gl_->glDisable(GL_SCISSOR_TEST);
}

void GlDevice::beginScene() {
  if (makeCurrent()) applyViewport();
}

void GlDevice::endScene() {}

void GlDevice::present() {
  if (!makeCurrent()) return;
  if (captureOnPresent_) lastPresented_ = readPixels();
  // A window that is not on screen yet has nothing to show the frame in.
  if (window_ && window_->isExposed())
    context_->context->swapBuffers(window_);
  else
    gl_->glFlush();
}

void GlDevice::flushState() {
  const auto* texture = static_cast<const GlTexture*>(texture_.get());
  const int variant = (lighting_ ? kLitVariant : 0) | (texture ? kTexturedVariant : 0);
  if (variant != current_) {
    gl_->glUseProgram(programs_[variant].name);
    current_ = variant;
    // Each program keeps its own uniforms: everything is sent again to the one now in use.
    transformsDirty_ = projectionDirty_ = lightsDirty_ = materialDirty_ = true;
  }
  const Uniforms& u = programs_[current_].u;
  if (projectionDirty_) {
    const Matrix projection = toGlClipSpace(projection_);
    gl_->glUniformMatrix4fv(u.projection, 1, GL_FALSE, &projection._11);
    projectionDirty_ = false;
  }
  if (transformsDirty_) {
    const Matrix worldView = matrixMultiply(world_, view_);
    gl_->glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &worldView._11);
    float normal[9];
    bool transpose = false;
    normalMatrixOf(worldView, normal, transpose);
    gl_->glUniformMatrix3fv(u.normalMatrix, 1, transpose ? GL_TRUE : GL_FALSE, normal);
    transformsDirty_ = false;
  }
  if (lightsDirty_) {
    constexpr float kNoRange = 3.0e38f;
    float position[kLights * 4] = {}, diffuse[kLights * 3] = {}, ambient[kLights * 3] = {},
                             attenuation[kLights * 4] = {};
    for (int i = 0; i < kLights; ++i) {
      const Light& l = lights_[i];
      float* pos = position + i * 4;
      float* at = attenuation + i * 4;
      if (l.type == LightType::Directional) {
        Vector3 d = transformDirection(l.direction, view_);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0) d = {-d.x / length, -d.y / length, -d.z / length};
        pos[0] = d.x, pos[1] = d.y, pos[2] = d.z, pos[3] = 0;
        at[0] = 1, at[1] = 0, at[2] = 0, at[3] = kNoRange;
      } else {
        const Vector3 p = transformPoint(l.position, view_);
        pos[0] = p.x, pos[1] = p.y, pos[2] = p.z, pos[3] = 1;
        at[0] = l.attenuation0, at[1] = l.attenuation1, at[2] = l.attenuation2, at[3] = l.range;
      }
      if (!lightOn_[i]) continue;  // an unlit light adds nothing: its colours stay black
      const float cd[3] = {l.diffuse.r, l.diffuse.g, l.diffuse.b};
      const float ca[3] = {l.ambient.r, l.ambient.g, l.ambient.b};
      std::copy(cd, cd + 3, diffuse + i * 3);
      std::copy(ca, ca + 3, ambient + i * 3);
    }
    gl_->glUniform4fv(u.lightPosition, kLights, position);
    gl_->glUniform3fv(u.lightDiffuse, kLights, diffuse);
    gl_->glUniform3fv(u.lightAmbient, kLights, ambient);
    gl_->glUniform4fv(u.lightAttenuation, kLights, attenuation);
    lightsDirty_ = false;
  }
  if (materialDirty_) {
    const Material& m = material_;
    gl_->glUniform4f(u.materialDiffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
    gl_->glUniform4f(u.materialAmbient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
    gl_->glUniform4f(u.materialEmissive, m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
    materialDirty_ = false;
  }
  if (textureDirty_) {
    gl_->glBindTexture(GL_TEXTURE_2D, texture ? texture->name() : 0);
    textureDirty_ = false;
  }
  // The game leaves alpha blending on for everything after its first vector, the arena included.
  // Where the drawn alpha is 1 throughout, source-alpha blending gives the source exactly, and
  // skipping it spares reading back every covered pixel.
  const bool opaque = texture ? texture->opaque() : (!lighting_ || material_.diffuse.a >= 1.0f);
  const bool blendNeeded =
      blend_ && !(opaque && srcBlend_ == kBlendSrcAlpha && destBlend_ == kBlendInvSrcAlpha) &&
      !(srcBlend_ == kBlendOne && destBlend_ == kBlendZero);
  if (blendDirty_ || blendNeeded != blendOn_) {
    if (blendNeeded)
      gl_->glEnable(GL_BLEND);
    else
      gl_->glDisable(GL_BLEND);
    blendOn_ = blendNeeded;
    blendDirty_ = false;
  }
}

void GlDevice::drawSubset(const Mesh& mesh, uint32_t subset) {
  const auto* m = dynamic_cast<const GlMesh*>(&mesh);
  if (!m || subset >= m->ranges().size() || !makeCurrent()) return;
  const GlMesh::Range& range = m->ranges()[subset];
  if (range.count == 0) return;
  flushState();
  if (boundVertexArray_ != m->vao()) {
    gl_->glBindVertexArray(m->vao());
    boundVertexArray_ = m->vao();
  }
  gl_->glDrawElements(
      GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
      reinterpret_cast<const void*>(static_cast<uintptr_t>(range.first) * sizeof(uint32_t)));
}

MeshPtr GlDevice::createMesh(const MeshData& data) {
  if (!makeCurrent()) return nullptr;
  std::vector<uint32_t> indices;
  std::vector<GlMesh::Range> ranges;
  const size_t vertexCount = data.vertices.size();
  for (const MeshData::Subset& s : data.subsets) {
    GlMesh::Range r{static_cast<GLsizei>(indices.size()), 0};
    // Whole triangles whose corners all exist; anything else would read past the vertices.
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      if (s.indices[i] >= vertexCount || s.indices[i + 1] >= vertexCount ||
          s.indices[i + 2] >= vertexCount)
        continue;
      indices.insert(indices.end(), s.indices.begin() + i, s.indices.begin() + i + 3);
      r.count += 3;
    }
    ranges.push_back(r);
  }
  GLuint vao = 0, vbo = 0, ebo = 0;
  gl_->glGenVertexArrays(1, &vao);
  gl_->glBindVertexArray(vao);
  boundVertexArray_ = vao;
  gl_->glGenBuffers(1, &vbo);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo);
  gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(MeshVertex)),
                    data.vertices.data(), GL_STATIC_DRAW);
  gl_->glGenBuffers(1, &ebo);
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
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4 || !makeCurrent())
    return nullptr;
  GLint maxSize = 0;
  gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (image.width > maxSize || image.height > maxSize) return nullptr;
  GLuint name = 0;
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
  for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
  return std::make_shared<GlTexture>(context_, name, opaque);
}

ImageData GlDevice::readPixels() {
  ImageData out;
  if (!makeCurrent()) return out;
  GLint viewport[4];
  gl_->glGetIntegerv(GL_VIEWPORT, viewport);
  out.width = width_;
  out.height = height_;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width_) * height_ * 4);
  gl_->glReadBuffer(GL_BACK);
  gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->glReadPixels(viewport[0], viewport[1], width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
                    bottomUp.data());
  out.rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width_) * 4;
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(out.rgba.data() + y * row, bottomUp.data() + (height_ - 1 - y) * row, row);
  return out;
}

}  // namespace kestrane
