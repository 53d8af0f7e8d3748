#include "render/model.h"

namespace kestrane {


int32_t loadMesh(const std::string&, GraphicsDevice&, MeshPtr& mesh, std::vector<Material>& materials, const std::string&, std::vector<TexturePtr>&) { mesh.reset(); materials.clear(); return 0; }
void loadModel(GraphicsDevice& device, tmodel& model, const std::string& fileName) { model.count = loadMesh(fileName, device, model.mesh, model.materials, kFallbackTexture, model.textures); }
void drawModel(GraphicsDevice&, const tmodel&) {}
bool loadAnimation(GraphicsDevice&, tanimodel& a, int32_t n, const std::string&) { a.frameTick = 0; a.frameCount = n; return true; }
void drawAnimation(GraphicsDevice&, tanimodel&) {}
TexturePtr createTextureFromFile(GraphicsDevice&, const std::string&) { return nullptr; }

}  // namespace kestrane
