// The game's files as the core sees them: whole files, asked for by name. Where they live (the
// working directory, an installation's share folder, a test's fixtures or memory) is the
// platform's business; the core never opens a file itself.
#pragma once

#include <optional>
#include <string>

namespace kestrane {

class AssetFiles {
 public:
  virtual ~AssetFiles() = default;
  // The whole of the file `name` ('/' between folders, relative to the game's files), or nothing
  // when it is missing, is no file, or cannot be read.
  virtual std::optional<std::string> read(const std::string& name) const = 0;
};

}  // namespace kestrane
