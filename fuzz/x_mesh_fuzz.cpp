// Any bytes as a mesh file: the reader answers with a mesh or an error, and a mesh it accepts
// only ever indexes its own vertices.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/x_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrane::MeshData mesh;
  std::string error;
  if (!kestrane::readXMemory(data, size, mesh, error)) return 0;
  for (const auto& subset : mesh.subsets) {
    if (subset.indices.size() % 3 != 0) std::abort();
    for (uint32_t i : subset.indices)
      if (i >= mesh.vertices.size()) std::abort();
  }
  return 0;
}
