// The scene's fixed set-up: two lights once at start-up, and the opening of every frame.
#pragma once

namespace kestrane {

struct World;

// Start-up: lights, the vector texture, the static models and the gunman animation.
void loadVectorTexture(World& w);
void setupLights(World& w);
void loadSceneModels(World& w);
void loadGunmanAnimation(World& w);

// Clear to the sky colour, begin the scene, draw the arena unlit, switch lighting on.
void openFrame(World& w);

}  // namespace kestrane
