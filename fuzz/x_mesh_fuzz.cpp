// Any bytes as a mesh file, down the game's own path: the reader's checks, then the importer in
// the game's helper process. The reader answers with a mesh or an error, and a mesh it accepts
// only ever indexes its own vertices. (The importer library's own faults end only the helper.)
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/platform/mesh_reader_process.h"
#include "render/x_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kestrane::MeshReaderProcess helper(KESTRANE_MESH_READER);
  kestrane::MeshReader reader(helper);  // nothing kept from one input to the next
  kestrane::MeshData mesh;
  std::string error;
  if (!reader.read(data, size, mesh, error)) {
    if (error.empty() || !mesh.vertices.empty() || !mesh.subsets.empty()) std::abort();
    return 0;
  }
  for (const auto& subset : mesh.subsets) {
    if (subset.indices.size() % 3 != 0) std::abort();
    for (uint32_t i : subset.indices)
      if (i >= mesh.vertices.size()) std::abort();
  }
  return 0;
}
