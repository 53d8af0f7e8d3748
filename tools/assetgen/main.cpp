// assetgen OUTDIR: writes every asset file the game loads into OUTDIR.
// assetgen --icon SIZE FILE: writes the desktop icon, SIZE pixels square, as a PNG.
// The same program always writes the same bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "assets.h"
#include "icon.h"

namespace {

namespace fs = std::filesystem;

// The largest icon size the hicolor theme asks for.
constexpr int kMaxIconSize = 1024;

void printUsage() {
  std::fprintf(stderr,
               "usage: assetgen OUTDIR\n"
               "       assetgen --icon SIZE FILE   (SIZE from 1 to %d)\n",
               kMaxIconSize);
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool writeFile(const fs::path& target, const std::string& bytes) {
  fs::path temporary = target;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "assetgen: cannot write %s\n", temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    std::fprintf(stderr, "assetgen: cannot write %s: %s\n", target.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

bool makeFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "assetgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

int writeIcon(const char* sizeText, const fs::path& file) {
  int size = 0;
  for (const char* c = sizeText; *c; ++c) {
    if (*c < '0' || *c > '9' || size > kMaxIconSize) {
      size = 0;
      break;
    }
    size = size * 10 + (*c - '0');
  }
  if (size < 1 || size > kMaxIconSize) {
    printUsage();
    return 2;
  }
  if (file.has_parent_path() && !makeFolder(file.parent_path())) return 1;
  return writeFile(file, assetgen::encodePng(assetgen::drawIcon(size))) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) return writeIcon(argv[2], argv[3]);
  if (argc != 2 || argv[1][0] == '-') {
    printUsage();
    return 2;
  }
  const fs::path dir = argv[1];
  if (!makeFolder(dir)) return 1;
  for (const auto& [name, bytes] : assetgen::generateAll())
    if (!writeFile(dir / name, bytes)) return 1;
  return 0;
}
