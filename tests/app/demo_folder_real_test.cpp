// The demo folder: where it is, what a demo is called there, that it is written whole under its
// name, and that the newest 50 are kept.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/platform/demo_folder.h"
#include "base/world.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  TempFolder() {
    char name[] = "/tmp/kestrane-demos-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DemoFolder, FollowsXdgDataHomeOrElseTheHome) {
  const std::string savedData = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/data/here", 1);
  EXPECT_EQ(demoFolder(), fs::path("/data/here/kestrane/demos"));
  // A relative one does not count.
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(demoFolder(), fs::path("/home/player/.local/share/kestrane/demos"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(demoFolder(), fs::path("/home/player/.local/share/kestrane/demos"));
  if (savedData.empty())
    unsetenv("XDG_DATA_HOME");
  else
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  setenv("HOME", savedHome.c_str(), 1);
}

TEST(DemoFolder, KeepsEachDemoWholeUnderItsDateTimeAndLineUpAndOnlyTheNewestFifty) {
  TempFolder temp;
  const fs::path folder = temp.path / "kestrane" / "demos";
  setenv("TZ", "UTC", 1);
  tzset();
  DemoHeader header;
  header.gameMode = kModeGunman;
  header.extraUnitCount = 5;
  header.recordedAt = 1765890000;  // 2025-12-16 13:00:00 UTC
  EXPECT_EQ(demoFileName(header), "2025-12-16_13-00-00_meat.kdemo");
  std::string error;
  ASSERT_TRUE(keepDemo(folder, {1, 2, 3}, header, error)) << error;
  // A second match in the same second gets a name of its own.
  ASSERT_TRUE(keepDemo(folder, {4, 5}, header, error)) << error;
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"2025-12-16_13-00-00_meat-2.kdemo",
                                                       "2025-12-16_13-00-00_meat.kdemo"}));
  EXPECT_EQ(newestDemo(folder), (std::vector<uint8_t>{1, 2, 3}));

  struct Case {
    int32_t mode, gunmen;
    const char* name;
  };
  for (const Case& c : {Case{kModeGunman, 0, "1on1"}, Case{kModeRival, 0, "ilvi"},
                        Case{kModeClient, 0, "duel-client"}, Case{kModeServer, 0, "duel-server"}}) {
    header.gameMode = c.mode;
    header.extraUnitCount = c.gunmen;
    EXPECT_NE(demoFileName(header).find(std::string("_") + c.name + ".kdemo"), std::string::npos);
  }

  // Sixty more matches, a minute apart: the newest fifty stay, and no part-written file.
  header.gameMode = kModeRival;
  for (int k = 1; k <= 60; ++k) {
    header.recordedAt = 1765890000 + 60 * k;
    ASSERT_TRUE(keepDemo(folder, {static_cast<uint8_t>(k)}, header, error)) << error;
  }
  const std::vector<std::string> names = namesIn(folder);
  ASSERT_EQ(names.size(), kDemosKept);
  EXPECT_EQ(names.front(), "2025-12-16_13-11-00_ilvi.kdemo");
  EXPECT_EQ(names.back(), "2025-12-16_14-00-00_ilvi.kdemo");
  EXPECT_EQ(newestDemo(folder), (std::vector<uint8_t>{60}));
}

TEST(DemoFolder, AFolderThatCannotBeMadeIsSaidSo) {
  TempFolder temp;
  // A file where the folder should go.
  std::FILE* f = std::fopen((temp.path / "kestrane").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string error;
  EXPECT_FALSE(keepDemo(temp.path / "kestrane" / "demos", {1}, DemoHeader{}, error));
  EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
  EXPECT_TRUE(newestDemo(temp.path / "kestrane" / "demos").empty());
}

}  // namespace
}  // namespace kestrane
