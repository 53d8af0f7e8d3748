// Where the game keeps the demos of its matches: $XDG_DATA_HOME/kestrane/demos (usually
// ~/.local/share/kestrane/demos), the newest 50 of them, named by the date, the time and the
// line-up, each written while its match is played. And opening a demo file, from there or from
// the command line, to be read as it plays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/demo_file.h"

namespace kestrane {

inline constexpr size_t kDemosKept = 50;

// The folder, from the environment (not created).
std::filesystem::path demoFolder();

// The file name a demo of that header gets: "2026-12-16_13-05-22_meat.kdemo", in local time.
std::string demoFileName(const DemoHeader& header);

// An output for a demo of that header in `folder` (made if need be), under a hidden temporary
// name; once it is kept, it is renamed into place and the oldest demos beyond the newest
// kDemosKept are removed. Let go before that, it leaves nothing behind. Nothing, with the reason,
// when the file cannot be made; a write or the renaming that fails later is written to the log.
std::unique_ptr<DemoOutput> openDemoOutput(const std::filesystem::path& folder,
                                           const DemoHeader& header, std::string& error);

// The newest demo in `folder`; nothing when there is none.
std::shared_ptr<const DemoSource> newestDemo(const std::filesystem::path& folder);

// Opens a file to be read as a demo; nothing, with the reason, when it cannot be.
std::shared_ptr<const DemoSource> openDemoFile(const std::string& path, std::string& error);

}  // namespace kestrane
