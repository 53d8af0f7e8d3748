#include "render/platform/gl_shaders.h"

#include <iterator>

#include "base/log.h"
#include "render/fixed_function.h"

namespace kestrane {

namespace {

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

// Indexed by the variant's bits: textured 1, lit 2.
const char* const kVariantDefines[] = {
    "#define LIT 0\n#define TEXTURED 0\n", "#define LIT 0\n#define TEXTURED 1\n",
    "#define LIT 1\n#define TEXTURED 0\n", "#define LIT 1\n#define TEXTURED 1\n"};
static_assert(std::size(kVariantDefines) == kShaderVariants && kTexturedVariant == 1 &&
              kLitVariant == 2);
static_assert(kShaderLights == 2, "the vertex shader lights with two lights");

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

GLuint compile(QOpenGLExtraFunctions& gl, GLenum kind, const char* source, const char* variant) {
  const GLuint shader = gl.glCreateShader(kind);
  const char* parts[] = {"#version 330 core\n", variant, source};
  gl.glShaderSource(shader, 3, parts, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    logLine(std::string("shader does not compile: ") + log);
    gl.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Links a program of the two shaders, which it deletes; 0, with the reason logged, when either
// does not compile or they do not link.
GLuint link(QOpenGLExtraFunctions& gl, const char* vertex, const char* fragment,
            const char* defines) {
  const GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex, defines);
  const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, fragment, defines);
  if (!vs || !fs) {
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return 0;
  }
  GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, fs);
  gl.glLinkProgram(program);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    logLine("shaders do not link");
    gl.glDeleteProgram(program);
    program = 0;
  }
  return program;
}

// One triangle that covers the whole viewport, made from the vertex index alone (no buffers),
// sampling the picture with texture coordinates 0..1 across the viewport: each pixel centre of
// the window reads the same point of the picture a scaled copy would.
const char* kUpscaleVertexShader = R"(
out vec2 texCoord;
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
  texCoord = corner * 0.5 + 0.5;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

const char* kUpscaleFragmentShader = R"(
in vec2 texCoord;
uniform sampler2D picture;
out vec4 fragColor;
void main() {
  fragColor = texture(picture, texCoord);
}
)";

}  // namespace

ShaderProgram buildShaderProgram(QOpenGLExtraFunctions& gl, int variant) {
  ShaderProgram p;
  if (variant < 0 || variant >= kShaderVariants) return p;
  p.name = link(gl, kVertexShader, kFragmentShader, kVariantDefines[variant]);
  if (!p.name) return p;
  gl.glUseProgram(p.name);
  auto at = [&](const char* name) { return gl.glGetUniformLocation(p.name, name); };
  p.u = {at("worldView"),        at("projection"),      at("normalMatrix"),
         at("stage0"),           at("materialDiffuse"), at("materialAmbient"),
         at("materialEmissive"), at("globalAmbient"),   at("lightPosition"),
         at("lightDiffuse"),     at("lightAmbient"),    at("lightAttenuation")};
  gl.glUniform1i(p.u.texture, 0);
  // The platform's ambient render state starts black and the game never sets it.
  gl.glUniform3f(p.u.globalAmbient, 0, 0, 0);
  return p;
}

GLuint buildUpscaleProgram(QOpenGLExtraFunctions& gl, GLint textureUnit) {
  const GLuint program = link(gl, kUpscaleVertexShader, kUpscaleFragmentShader, "");
  if (!program) return 0;
  GLint current = 0;
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  gl.glUseProgram(program);
  gl.glUniform1i(gl.glGetUniformLocation(program, "picture"), textureUnit);
  gl.glUseProgram(static_cast<GLuint>(current));
  return program;
}

}  // namespace kestrane
