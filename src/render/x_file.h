// Reading DirectX .x mesh files (text, binary or compressed) into plain mesh data.
//
// The game's process checks the bytes itself (header, size, counts no file of that length could
// hold) and leaves the import proper to a MeshImporter: the game's one runs the importer library
// in a helper process, because a damaged file can crash or stall that library.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "base/device.h"
#include "base/mesh_importer.h"

namespace kestrane {

// Meshes are read through an importer, and each content is imported once: the game loads the same
// bodies and frames again and again. One reader per game (or test); it owns what it has read.
class MeshReader {
 public:
  explicit MeshReader(MeshImporter& importer) : importer_(importer) {}
  MeshReader(const MeshReader&) = delete;
  MeshReader& operator=(const MeshReader&) = delete;

  // Fills `out` with the file's vertices (in the file's own left-handed coordinates, winding and
  // texture coordinates) and one subset per material. Returns false, with `out` empty and a
  // message in `error`, when the bytes are no mesh file or cannot be read.
  bool read(const void* data, size_t size, MeshData& out, std::string& error);

 private:
  struct Result {
    bool ok;
    MeshData mesh;
    std::string error;
  };
  MeshImporter& importer_;
  std::unordered_map<std::string, Result> cache_;  // by the bytes imported
  size_t cachedBytes_ = 0;
};

// The reader's own checks: false with a message when the bytes are no .x file, are too large, or
// hold a count no file of their length could hold. Otherwise `importable` is what to hand the
// importer (a text file's impossible integers defused).
bool checkXBytes(const void* data, size_t size, std::string& importable, std::string& error);

// The import proper, in this process: only for a process a crash may end (the mesh reader
// helper, and tests with sound files). `bytes` must have passed checkXBytes.
bool importXScene(const std::string& bytes, MeshData& out, std::string& error);

// How the helper's answer travels: a flat stream of plain values. decodeImport is false when
// the stream is damaged or the answer is a failure (its message then in `error`).
std::string encodeImport(bool ok, const MeshData& mesh, const std::string& error);
bool decodeImport(const std::string& bytes, MeshData& mesh, std::string& error);

}  // namespace kestrane
