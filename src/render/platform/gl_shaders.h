// The shaders that stand in for the fixed-function pipeline on OpenGL 3.3 core: one program per
// shader variant (lit or not, textured or not), reading the values render/fixed_function.h makes.
#pragma once

#include <QOpenGLExtraFunctions>

namespace kestrane {

struct ShaderProgram {
  GLuint name = 0;
  // Where each uniform lives; a uniform a variant does not use has no location, and setting it
  // does nothing.
  struct Uniforms {
    GLint worldView, projection, normalMatrix, texture;
    GLint materialDiffuse, materialAmbient, materialEmissive, globalAmbient;
    GLint lightPosition, lightDiffuse, lightAmbient, lightAttenuation;
  } u{};
};

// Compiles and links the program of one variant, finds its uniforms and sets those that never
// change; the program is left in use. A name of 0, with the reason on stderr, when it does not
// build.
ShaderProgram buildShaderProgram(QOpenGLExtraFunctions& gl, int variant);

// The program that scales a picture drawn at a fraction of the window's size up to the whole
// viewport with linear filtering, reading it from `textureUnit`. The program in use stays in use.
// 0, with the reason on stderr, when it does not build.
GLuint buildUpscaleProgram(QOpenGLExtraFunctions& gl, GLint textureUnit);

}  // namespace kestrane
