// What the generator makes: every texture, mesh, sound and picture the game loads, by file name.
#pragma once

#include <map>
#include <string>

#include "image.h"
#include "mesh_builder.h"

namespace assetgen {

// Texture file name -> picture. Names ending in .tga keep their alpha; .bmp files are opaque.
std::map<std::string, Image> paintTextures();

// Mesh file name -> mesh. Characters are Z-up and face -y in units of 1/0.015 m; the arena,
// the fist and the segment blob are in metres, y up.
std::map<std::string, MeshBuilder> buildMeshes();

// Wave file name -> bytes of a 16-bit mono PCM .wav.
std::map<std::string, std::string> synthesiseSounds();

// The menu's title picture, 583 x 415, drawn from the same meshes and textures.
Image drawTitle(const std::map<std::string, MeshBuilder>& meshes,
                const std::map<std::string, Image>& textures);

// Every file of the data folder with its bytes.
std::map<std::string, std::string> generateAll();

}  // namespace assetgen
