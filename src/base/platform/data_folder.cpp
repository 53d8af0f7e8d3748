/*
 * Finds the folder that holds the game's data and reads whole files from it by relative name. A
 * read checks the name, opens the file, checks its type and size, then fills a buffer. Every
 * failure along the way comes back as an empty optional, which differs from an empty string for an
 * empty file.
 */
#include "base/platform/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kestrane {

namespace {

// No file of the game's comes near this; a larger one is not read into memory.
constexpr off_t kMaxFileBytes = off_t{256} * 1024 * 1024;

bool staysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  // Compares whole path parts, so a name like "a..b" is still accepted.
  for (const auto& part : std::filesystem::path(name))
    if (part == "..") return false;
  return true;
}

}  // namespace

std::string DataFolder::path(const std::string& name) const {
  // With an empty root, adding the slash would turn a relative name into an absolute one.
  return root_.empty() ? name : root_ + "/" + name;
}

std::optional<std::string> DataFolder::read(const std::string& name) const {
  if (!staysInside(name)) return std::nullopt;
  const int fd = open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  // Queries the open descriptor, so type and size belong to the very file being read.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileBytes) {
    std::string content(static_cast<size_t>(info.st_size), '\0');
    size_t at = 0;
    bool failed = false;
    while (at < content.size()) {
      const ssize_t n = ::read(fd, content.data() + at, content.size() - at);
      // A signal interrupted the call before any bytes arrived, so it is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Zero means end of file and keeps what was read; a negative result discards everything.
        failed = n < 0;
        break;
      }
      at += static_cast<size_t>(n);
    }
    // A file that shrank while being read gives what it held.
    content.resize(at);
    if (!failed) bytes = std::move(content);
  }
  close(fd);
  return bytes;
}

std::string findDataRoot(const std::string& workingDir, const std::string& exeDir) {
  namespace fs = std::filesystem;
  // With an error code passed in, a failed lookup counts as false instead of throwing.
  std::error_code ec;
  if (fs::is_regular_file(fs::path(workingDir) / kDataMarkerFile, ec)) return workingDir;
  // Normalising folds the "..", so "/opt/bin" gives "/opt/share/kestrane".
  return (fs::path(exeDir) / ".." / "share" / "kestrane").lexically_normal().string();
}

std::string findDataRoot() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path workingDir = fs::current_path(ec);
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return findDataRoot(workingDir.string(), exe.parent_path().string());
}

}  // namespace kestrane
