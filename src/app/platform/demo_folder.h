// Where the game keeps the demos of its matches: $XDG_DATA_HOME/kestrane/demos (usually
// ~/.local/share/kestrane/demos), the newest 50 of them, named by the date, the time and the
// line-up. And reading a demo file, from there or from the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/demo_file.h"

namespace kestrane {

inline constexpr size_t kDemosKept = 50;
// No demo file is larger than this; a larger one is not read at all.
inline constexpr uintmax_t kMaxDemoFileBytes = 256u << 20;

// The folder, from the environment (not created).
std::filesystem::path demoFolder();

// The file name a demo of that header gets: "2026-12-16_13-05-22_meat.kdemo", in local time.
std::string demoFileName(const DemoHeader& header);

// Writes a demo into `folder` under a temporary name and renames it into place once it is whole,
// then removes the oldest demos beyond the newest kDemosKept. False, with the reason, when it
// could not be written.
bool keepDemo(const std::filesystem::path& folder, const std::vector<uint8_t>& file,
              const DemoHeader& header, std::string& error);

// The newest demo in `folder`, read whole; empty when there is none.
std::vector<uint8_t> newestDemo(const std::filesystem::path& folder);

// Reads a file of at most kMaxDemoFileBytes; nothing, with the reason, otherwise.
std::optional<std::vector<uint8_t>> readDemoFile(const std::string& path, std::string& error);

}  // namespace kestrane
