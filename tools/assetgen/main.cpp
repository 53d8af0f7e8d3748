// assetgen OUTDIR: writes every asset file the game loads into OUTDIR. The same program always
// writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen OUTDIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "assetgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (const auto& [name, bytes] : assetgen::generateAll()) {
    // Written beside the target and renamed over it, so a reader never sees half a file.
    fs::path target = dir / name;
    fs::path temporary = dir / (name + ".part");
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", temporary.c_str());
        return 1;
      }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
      std::fprintf(stderr, "assetgen: cannot write %s: %s\n", target.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
