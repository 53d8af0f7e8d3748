// The game's files on disk: a folder the game's data lives in, and how start-up finds it.
#pragma once

#include <optional>
#include <string>

#include "base/asset_files.h"

namespace kestrane {

class DataFolder : public AssetFiles {
 public:
  explicit DataFolder(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }
  // Names stay inside the folder: an absolute name, or one that climbs out with "..", reads as
  // missing.
  std::optional<std::string> read(const std::string& name) const override;
  // The path of `name` inside the folder (for the parts that open files by path).
  std::string path(const std::string& name) const;

 private:
  std::string root_;
};

// A file every copy of the game's data holds; a folder with it is a data folder.
inline constexpr const char* kDataMarkerFile = "env5.x";

// Where the game's files are: `workingDir` when it holds them, as when the game is run from its
// build or data folder; otherwise the installation's `<exeDir>/../share/kestrane`.
std::string findDataRoot(const std::string& workingDir, const std::string& exeDir);
// The same for this process: its working directory and the folder of its executable.
std::string findDataRoot();

}  // namespace kestrane
