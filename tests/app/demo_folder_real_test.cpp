// The demo folder: where it is, what a demo is called there, that it is written under a hidden
// name while its match is played and under its own once whole, and that the newest 50 are kept.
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

// Writes `bytes` as a demo of `header` into `folder`, as a match does.
bool keep(const fs::path& folder, const std::vector<uint8_t>& bytes, const DemoHeader& header,
          std::string& error) {
  std::unique_ptr<DemoOutput> out = openDemoOutput(folder, header, error);
  return out && out->write(bytes.data(), bytes.size()) && out->keep();
}

std::vector<uint8_t> bytesOf(const std::shared_ptr<const DemoSource>& source) {
  if (!source) return {};
  std::vector<uint8_t> bytes(source->size());
  EXPECT_TRUE(source->read(0, bytes.data(), bytes.size()));
  return bytes;
}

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
  ASSERT_TRUE(keep(folder, {1, 2, 3}, header, error)) << error;
  // While a match is played its demo grows under a hidden name; a second match in the same
  // second gets a name of its own.
  {
    std::unique_ptr<DemoOutput> out = openDemoOutput(folder, header, error);
    ASSERT_TRUE(out) << error;
    ASSERT_TRUE(out->write(std::vector<uint8_t>{4}.data(), 1));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".2025-12-16_13-00-00_meat-2.kdemo.part",
                                                         "2025-12-16_13-00-00_meat.kdemo"}));
    ASSERT_TRUE(out->write(std::vector<uint8_t>{5}.data(), 1));
    const std::shared_ptr<const DemoSource> kept = out->keep();
    EXPECT_EQ(bytesOf(kept), (std::vector<uint8_t>{4, 5}));
  }
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"2025-12-16_13-00-00_meat-2.kdemo",
                                                       "2025-12-16_13-00-00_meat.kdemo"}));
  EXPECT_EQ(bytesOf(newestDemo(folder)), (std::vector<uint8_t>{1, 2, 3}));
  // A match that is never finished leaves nothing behind.
  {
    std::unique_ptr<DemoOutput> out = openDemoOutput(folder, header, error);
    ASSERT_TRUE(out) << error;
    ASSERT_TRUE(out->write(std::vector<uint8_t>{6}.data(), 1));
  }
  EXPECT_EQ(namesIn(folder).size(), 2u);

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
    ASSERT_TRUE(keep(folder, {static_cast<uint8_t>(k)}, header, error)) << error;
  }
  const std::vector<std::string> names = namesIn(folder);
  ASSERT_EQ(names.size(), kDemosKept);
  EXPECT_EQ(names.front(), "2025-12-16_13-11-00_ilvi.kdemo");
  EXPECT_EQ(names.back(), "2025-12-16_14-00-00_ilvi.kdemo");
  EXPECT_EQ(bytesOf(newestDemo(folder)), (std::vector<uint8_t>{60}));
}

TEST(DemoFolder, AFolderThatCannotBeMadeIsSaidSo) {
  TempFolder temp;
  // A file where the folder should go.
  std::FILE* f = std::fopen((temp.path / "kestrane").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string error;
  EXPECT_FALSE(openDemoOutput(temp.path / "kestrane" / "demos", DemoHeader{}, error));
  EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
  EXPECT_FALSE(newestDemo(temp.path / "kestrane" / "demos"));
}

}  // namespace
}  // namespace kestrane
