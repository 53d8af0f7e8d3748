// Turning the bytes of a mesh file into mesh data. The importer library has faults of its own
// that a damaged file can reach (it crashes, reads past its arrays or loops), so the game runs it
// in a helper process; a test with files known to be sound may run it in its own.
#pragma once

#include <string>

#include "base/device.h"

namespace kestrane {

class MeshImporter {
 public:
  virtual ~MeshImporter() = default;
  // `bytes` have passed the mesh reader's own checks. False, with `out` empty and a message in
  // `error`, when the file cannot be imported.
  virtual bool import(const std::string& bytes, MeshData& out, std::string& error) = 0;
};

}  // namespace kestrane
