// The game installed into a prefix, as a player's system holds it, then started on the virtual
// display: from its own data folder, and from a folder holding none of its files, as a desktop
// launcher starts it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "app/platform/jpeg_picture.h"
#include "support/qt_screenshot.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

// The menu's size and its buttons' places, and the place of "1 на 1".
constexpr int kMenuWidth = 585, kMenuHeight = 417;
constexpr int kButtonLeft = 72, kButtonWidth = 75, kButtonHeight = 25, kButton1Top = 8;
fs::path scratchFolder(const char* what) {
  std::string pattern = (fs::temp_directory_path() / "kestrane-").string() + what + "-XXXXXX";
  return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

class InstalledGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new fs::path(scratchFolder("prefix"));
    elsewhere_ = new fs::path(scratchFolder("elsewhere"));
    int status = -1;
    installLog_ = new std::string(runCommand(
        {KESTRANE_CMAKE, "--install", KESTRANE_BUILD_DIR, "--prefix", prefix_->string()}, &status));
    installed_ = status == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*prefix_, ignored);
    fs::remove_all(*elsewhere_, ignored);
    delete prefix_;
    delete elsewhere_;
    delete installLog_;
  }
  void SetUp() override {
    ASSERT_TRUE(installed_) << *installLog_;
    ASSERT_TRUE(fs::is_regular_file(executable()));
    ASSERT_TRUE(fs::is_regular_file(data() / "env5.x"));
    ASSERT_TRUE(fs::is_directory(*elsewhere_));
    ASSERT_TRUE(fs::is_empty(*elsewhere_));
  }

  static fs::path executable() { return *prefix_ / "bin" / "kestrane"; }
  static fs::path data() { return *prefix_ / "share" / "kestrane"; }

  // Starts the installed game in `workingDir`; "" when it showed its menu with the title picture
  // and then drew the arena of a match, else what went wrong.
  static std::string menuAndArena(const fs::path& workingDir) {
    RealGame game(executable().string(), workingDir.string());
    if (!game.start()) return "did not start:\n" + game.log();
    const RealGame::Geometry screen = RealGame::screenSize();
    const int menuLeft = screen.width / 2 - kMenuWidth / 2;
    const int menuTop = screen.height / 2 - kMenuHeight / 2;

    // The menu shows the title picture read from the installed data, left of the buttons.
    std::string why;
    const Screenshot title = toScreenshot(readJpegFile((data() / "title.jpg").string(), why));
    if (title.empty()) return "the installed title picture cannot be read: " + why;
    const Screenshot menu = RealGame::screenshot();
    const double titleShown = menu.shareEqual(menuLeft + 1, menuTop + 1, 70, 415, title, 0, 0);
    if (titleShown != 1.0)
      return "the menu does not show the title picture (" + std::to_string(titleShown) +
             " of its pixels):\n" + game.log();

    // "1 на 1", then the arena: its floor fills the lower half of the screen, under the sky.
    game.click(menuLeft + kButtonLeft + kButtonWidth / 2,
               menuTop + kButton1Top + kButtonHeight / 2);
    game.waitUntilIdle();
    game.click(screen.width / 2, screen.height / 2);
    const auto arena = game.waitForScreen([](const Screenshot& s) {
      auto sky = [](Rgb c) { return c == kSky; };
      const int lowerHalf = s.width * (s.height / 2);
      return s.count(0, 0, s.width, s.height / 3, sky) > 10000 &&
             s.count(0, s.height / 2, s.width, s.height / 2, sky) < lowerHalf / 2;
    });
    if (!arena) return "no arena floor was drawn:\n" + game.log();
    const int status = game.stop();
    if (status != 0) return "ended with status " + std::to_string(status) + ":\n" + game.log();
    return "";
  }

  static fs::path* prefix_;
  static fs::path* elsewhere_;
  static std::string* installLog_;
  static bool installed_;
};

fs::path* InstalledGame::prefix_ = nullptr;
fs::path* InstalledGame::elsewhere_ = nullptr;
std::string* InstalledGame::installLog_ = nullptr;
bool InstalledGame::installed_ = false;

TEST_F(InstalledGame, StartedInItsDataFolderShowsItsMenuAndArena) {
  EXPECT_EQ(menuAndArena(data()), "");
}

TEST_F(InstalledGame, StartedFromAnotherFolderFindsItsDataAndShowsItsMenu) {
  EXPECT_EQ(menuAndArena(*elsewhere_), "");
}

}  // namespace
}  // namespace kestrane
