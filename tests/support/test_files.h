// Test ports for loading: the game's files from memory or a folder, and the mesh importer run in
// the test's own process (only for files known to be sound; damaged ones go to the real helper).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/asset_files.h"
#include "base/mesh_importer.h"
#include "base/world.h"
#include "render/x_file.h"

namespace kestrane {

class TestFiles : public AssetFiles {
 public:
  // Files put in memory come first; other names are read from `folder` (none when empty).
  explicit TestFiles(std::string folder = "") : folder_(std::move(folder)) {}
  void put(const std::string& name, std::string bytes) { memory_[name] = std::move(bytes); }
  std::optional<std::string> read(const std::string& name) const override;

  // Every name asked for, in order.
  mutable std::vector<std::string> reads;

 private:
  std::string folder_;
  std::map<std::string, std::string> memory_;
};

class InProcessMeshImporter : public MeshImporter {
 public:
  bool import(const std::string& bytes, MeshData& out, std::string& error) override {
    ++imports;
    return importXScene(bytes, out, error);
  }
  int imports = 0;
};

// What a world needs to load its models in a test: files, an importer and a reader; hooks itself
// into the world given.
struct TestLoading {
  explicit TestLoading(World& w, const std::string& folder = "") : files(folder), reader(importer) {
    w.files = &files;
    w.meshReader = &reader;
  }
  TestFiles files;
  InProcessMeshImporter importer;
  MeshReader reader;
};

// A file's bytes by path, empty when it cannot be read; and the image (as a texture) and mesh in
// it (the mesh imported in this process).
std::string readFileBytes(const std::string& path);
bool readImageFile(const std::string& path, ImageData& out);
bool readXFile(const std::string& path, MeshData& out, std::string& error);

}  // namespace kestrane
