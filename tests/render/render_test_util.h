// Small helpers shared by the render tests: the fixtures and a scratch folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace kestrane::rtest {

inline std::string renderFixture(const std::string& name = "") {
  return std::string(KESTRANE_FIXTURE_DIR) + "/render/" + name;
}

// A scratch folder named for the render tests.
class ScratchDir : public kestrane::ScratchDir {
 public:
  ScratchDir() : kestrane::ScratchDir("kestrane-render") {}
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrane::rtest
