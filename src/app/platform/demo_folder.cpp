#include "app/platform/demo_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

#include "app/line_ups.h"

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

bool keepDemo(const fs::path& folder, const std::vector<uint8_t>& file, const DemoHeader& header,
              std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  // Two matches in one second get names of their own.
  const std::string first = demoFileName(header);
  const std::string stem = first.substr(0, first.size() - std::strlen(kExtension));
  std::string name = first;
  for (int n = 2; fs::exists(folder / name, ec) && n < 100; ++n)
    name = stem + "-" + std::to_string(n) + kExtension;
  const fs::path target = folder / name;
  // A crash or a kill while writing leaves at most a hidden ".part", never a demo cut short.
  const fs::path part = folder / ("." + name + ".part");
  {
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) {
      error = "cannot write " + part.string() + ": " + std::strerror(errno);
      return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
      error = "cannot write " + part.string();
      fs::remove(part, ec);
      return false;
    }
  }
  fs::rename(part, target, ec);
  if (ec) {
    error = "cannot name " + target.string() + ": " + ec.message();
    fs::remove(part, ec);
    return false;
  }
  std::vector<fs::path> demos = demosIn(folder);
  for (size_t k = 0; k + kDemosKept < demos.size(); ++k) fs::remove(demos[k], ec);
  return true;
}

std::vector<uint8_t> newestDemo(const fs::path& folder) {
  const std::vector<fs::path> demos = demosIn(folder);
  if (demos.empty()) return {};
  std::string ignored;
  return readDemoFile(demos.back().string(), ignored).value_or(std::vector<uint8_t>{});
}

std::optional<std::vector<uint8_t>> readDemoFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    error = "it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  // Read in steps, so that a file that is endless (a pipe, a device) stops at the limit.
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kMaxDemoFileBytes) {
      error = "it is larger than any demo";
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace kestrane
