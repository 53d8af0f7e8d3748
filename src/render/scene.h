// The scene's fixed set-up: two lights once at start-up, and the opening of every frame.
#pragma once

#include "base/d3dmath.h"
#include "base/host.h"

namespace kestrane {

struct World;

// Start-up: lights, the vector texture, the static models and the gunman animation.
void loadVectorTexture(World& w);
void setupLights(World& w);
void loadSceneModels(World& w);
void loadGunmanAnimation(World& w);

// A vector segment: the small bullet mesh, scaled to a tenth, wearing the vector texture in place
// of its own, drawn at a world position or with a whole world matrix.
Matrix segmentMatrix(float x, float y, float z);
void drawVectorSegment(World& w, const Matrix& world);

// Clear an arena of that size to the sky colour, begin the scene, draw the arena unlit, switch
// lighting on.
void openFrame(World& w, Size arena);

}  // namespace kestrane
