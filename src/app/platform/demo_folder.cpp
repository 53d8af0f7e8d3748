#include "app/platform/demo_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "app/line_ups.h"
#include "base/log.h"

namespace kestrane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".kdemo";

// The demos in the folder, oldest first: their names begin with the date and time.
std::vector<fs::path> demosIn(const fs::path& folder) {
  std::vector<fs::path> demos;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == kExtension && p.filename().string().front() != '.' &&
        it->is_regular_file(ec))
      demos.push_back(p);
  }
  std::sort(demos.begin(), demos.end());
  return demos;
}

}  // namespace

fs::path demoFolder() {
  // Only an absolute XDG_DATA_HOME counts; a relative one would land wherever the game was started.
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && home[0] ? home : ".") / ".local" / "share";
  }
  return base / "kestrane" / "demos";
}

std::string demoFileName(const DemoHeader& header) {
  const std::time_t when = static_cast<std::time_t>(header.recordedAt);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(stamp) + "_" + lineUpOf(header.gameMode, header.extraUnitCount).demoName +
         kExtension;
}

namespace {

// A demo file on disk, read where it is asked. The file stays open while the demo is in use, so
// a demo removed from the folder meanwhile still plays.
class FileDemoSource : public DemoSource {
 public:
  FileDemoSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileDemoSource() override { ::close(fd_); }
  FileDemoSource(const FileDemoSource&) = delete;
  FileDemoSource& operator=(const FileDemoSource&) = delete;
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, uint8_t* out, size_t size) const override {
    while (size > 0) {
      const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// A demo written into the folder as its match is played. A crash or a kill while writing leaves
// at most a hidden ".part", never a demo cut short.
class FolderDemoOutput : public DemoOutput {
 public:
  FolderDemoOutput(fs::path folder, fs::path target, fs::path part, std::FILE* file)
      : folder_(std::move(folder)),
        target_(std::move(target)),
        part_(std::move(part)),
        file_(file) {}
  ~FolderDemoOutput() override {
    if (file_) std::fclose(file_);
    if (!kept_) {
      std::error_code ec;
      fs::remove(part_, ec);
    }
  }
  FolderDemoOutput(const FolderDemoOutput&) = delete;
  FolderDemoOutput& operator=(const FolderDemoOutput&) = delete;

  bool write(const uint8_t* data, size_t size) override {
    if (failed_) return false;
    if (std::fwrite(data, 1, size, file_) != size) fail("cannot write " + part_.string());
    return !failed_;
  }

  std::shared_ptr<const DemoSource> keep() override {
    if (failed_ || !file_) return nullptr;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
      fail("cannot write " + part_.string());
      return nullptr;
    }
    std::error_code ec;
    fs::rename(part_, target_, ec);
    if (ec) {
      fail("cannot name " + target_.string() + ": " + ec.message());
      return nullptr;
    }
    kept_ = true;
    std::vector<fs::path> demos = demosIn(folder_);
    for (size_t k = 0; k + kDemosKept < demos.size(); ++k) fs::remove(demos[k], ec);
    std::string error;
    return openDemoFile(target_.string(), error);
  }

 private:
  void fail(const std::string& why) {
    if (!failed_) logLine("the match's demo is not kept: " + why);
    failed_ = true;
  }

  fs::path folder_, target_, part_;
  std::FILE* file_;
  bool failed_ = false;
  bool kept_ = false;
};

}  // namespace

std::unique_ptr<DemoOutput> openDemoOutput(const fs::path& folder, const DemoHeader& header,
                                           std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder.string() + ": " + ec.message();
    return nullptr;
  }
  // Two matches in one second get names of their own.
  const std::string first = demoFileName(header);
  const std::string stem = first.substr(0, first.size() - std::strlen(kExtension));
  std::string name = first;
  for (int n = 2; fs::exists(folder / name, ec) && n < 100; ++n)
    name = stem + "-" + std::to_string(n) + kExtension;
  const fs::path part = folder / ("." + name + ".part");
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) {
    error = "cannot write " + part.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FolderDemoOutput>(folder, folder / name, part, file);
}

std::shared_ptr<const DemoSource> newestDemo(const fs::path& folder) {
  const std::vector<fs::path> demos = demosIn(folder);
  if (demos.empty()) return nullptr;
  std::string ignored;
  return openDemoFile(demos.back().string(), ignored);
}

std::shared_ptr<const DemoSource> openDemoFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    error = "it is a folder";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat about {};
  // Only a plain file has a size to read up to: a pipe or a device is not a demo.
  if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    ::close(fd);
    error = "it is not a plain file";
    return nullptr;
  }
  return std::make_shared<FileDemoSource>(fd, static_cast<uint64_t>(about.st_size));
}

}  // namespace kestrane
