// The options kept with QSettings in the configuration folder XDG_CONFIG_HOME names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/platform/settings_store.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

// Qt reads the configuration folder once a process: one scratch folder serves every case, and
// each case starts with no file in it.
class SettingsStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the six X's in place, hence the mutable data(). If it fails, folder_ stays
    // null and the variable is left alone.
    std::string pattern = (fs::temp_directory_path() / "kestrane-settings-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = new fs::path(pattern);
    if (folder_) setenv("XDG_CONFIG_HOME", folder_->c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (folder_) fs::remove_all(*folder_, ignored);
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no case runs into file() dereferencing a
    // null folder_.
    ASSERT_TRUE(folder_);
    std::error_code ignored;
    fs::remove(file(), ignored);
  }
  static fs::path file() { return *folder_ / "kestrane" / "kestrane.ini"; }
  static void write(const std::string& text) {
    // An ofstream creates no folders, so the parent has to exist first. The temporary stream
    // closes at the end of its statement, so a load that follows finds the whole text on disk.
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
  }

  static fs::path* folder_;
};

fs::path* SettingsStoreTest::folder_ = nullptr;

TEST_F(SettingsStoreTest, NoFileGivesTheDefaults) {
  EXPECT_EQ(SettingsStore().load(), GameOptions{});
}

TEST_F(SettingsStoreTest, WhatIsSavedIsReadBack) {
  GameOptions options;
  options.mouseSensitivity = 0.75;
  options.invertLook = true;
  options.volumePercent = 35;
  options.language = CaptionLanguage::English;
  options.window = WindowSize{1001, 701};
  options.renderScale = 75;
  options.framePace = 120;
  // Saving and loading go through separate temporaries, so no member of the first object can carry
  // the values over to the second.
  SettingsStore().save(options);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_EQ(SettingsStore().load(), options);
}

TEST_F(SettingsStoreTest, BrokenOrOutOfRangeValuesReadAsTheDefaults) {
  // The first text is not well-formed INI; the second is, but holds unacceptable values. Whole
  // structs are compared, so a single accepted value, say a volume of -4, fails the case.
  for (const std::string& text :
       {std::string("\x01\xff\xfe garbage [[[ \n==\n"),
        std::string("[mouse]\nsensitivity=500\ninvert=perhaps\n[sound]\nvolume=-4\n"
                    "[General]\nlanguage=de\nwindow=0x99999\nrenderScale=60\nframePace=90\n")}) {
    write(text);
    EXPECT_EQ(SettingsStore().load(), GameOptions{}) << text;
  }
}

}  // namespace
}  // namespace kestrane
