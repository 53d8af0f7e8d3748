// Reading DirectX .x mesh files (text, binary or compressed) into plain mesh data.
#pragma once

#include <string>

#include "base/device.h"

namespace kestrane {

// Fills `out` with the file's vertices (in the file's own left-handed coordinates, winding and
// texture coordinates) and one subset per material. Returns false with a message in `error` when
// the file is missing or cannot be read.
bool readXFile(const std::string& fileName, MeshData& out, std::string& error);
// The same from bytes in memory.
bool readXMemory(const void* data, size_t size, MeshData& out, std::string& error);

}  // namespace kestrane
