#include "assets.h"

namespace assetgen {

std::map<std::string, std::string> generateAll() {
  std::map<std::string, std::string> files;
  std::map<std::string, Image> textures = paintTextures();
  std::map<std::string, MeshBuilder> meshes = buildMeshes();
  for (const auto& [name, image] : textures) {
    bool withAlpha = name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0;
    files[name] = withAlpha ? encodeTga32(image) : encodeBmp24(image);
  }
  for (const auto& [name, mesh] : meshes) {
    // The mesh's name in the file: the file name without its extension, made a valid identifier.
    std::string id = "m";
    id += name.substr(0, name.find('.'));
    files[name] = mesh.toXText(id);
  }
  for (auto& [name, bytes] : synthesiseSounds()) files[name] = std::move(bytes);
  files["title.jpg"] = encodeJpeg(drawTitle(meshes, textures), 90);
  return files;
}

}  // namespace assetgen
