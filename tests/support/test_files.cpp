/*
 * Fetches file bytes from memory or disk and passes them to the picture and mesh readers. A file
 * that is not there comes back as no value, an empty string or false, depending on the function.
 */
#include "support/test_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/image_file.h"

namespace kestrane {

std::optional<std::string> TestFiles::read(const std::string& name) const {
  // Logged before the lookup, so names that are not found are listed too.
  reads.push_back(name);
  if (auto hit = memory_.find(name); hit != memory_.end()) return hit->second;
  if (folder_.empty() || name.empty()) return std::nullopt;
  const std::string path = folder_ + "/" + name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileBytes(const std::string& path) {
  std::error_code ec;
  // A missing file and an empty one give the same result here.
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool readImageFile(const std::string& path, ImageData& out) {
  const std::string bytes = readFileBytes(path);
  std::string why;
  return readImageMemory(bytes.data(), bytes.size(), PictureUse::Texture, out, why);
}

bool readXFile(const std::string& path, MeshData& out, std::string& error) {
  // Clears what an earlier load left, even if this one fails.
  out = MeshData{};
  const std::string bytes = readFileBytes(path);
  if (bytes.empty()) {
    error = "cannot open the file";
    return false;
  }
  std::string importable;
  // The import takes the text the check produced, so it runs only after the check succeeds.
  return checkXBytes(bytes.data(), bytes.size(), importable, error) &&
         importXScene(importable, out, error);
}

}  // namespace kestrane
