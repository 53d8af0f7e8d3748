#include "render/scene.h"
#include "app/world.h"

namespace kestrane {

void loadVectorTexture(World&) {}
void setupLights(World&) {}
void loadSceneModels(World&) {}
void loadGunmanAnimation(World&) {}
void openFrame(World& w) { w.device->beginScene(); }

}  // namespace kestrane
