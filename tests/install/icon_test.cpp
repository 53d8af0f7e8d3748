// The desktop icon the generator draws: a PNG file of the size asked for, a rounded tile with
// clear corners, the same bytes on every run; a bad size or an unwritable place gets a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "render/image_file.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  fs::path p =
      fs::temp_directory_path() / ("kestrane_icon_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(p);
  return p;
}

// Runs `assetgen --icon SIZE FILE`; its exit status, and what it printed on stderr.
int drawIcon(const std::string& size, const fs::path& file, std::string* errors = nullptr) {
  const fs::path log = scratch("stderr.txt");
  const std::string command = std::string("\"") + KESTRANE_ASSETGEN + "\" --icon '" + size +
                              "' \"" + file.string() + "\" 2>\"" + log.string() + "\"";
  const int status = std::system(command.c_str());
  if (errors) {
    std::ifstream in(log);
    errors->assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const uint8_t* pixel(const ImageData& img, int x, int y) {
  return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
}

class IconSize : public ::testing::TestWithParam<int> {};

TEST_P(IconSize, IsAPngTileWithClearCornersAndAnOpaqueMiddle) {
  const int size = GetParam();
  const fs::path file = scratch("icons") / (std::to_string(size) + ".png");
  ASSERT_EQ(drawIcon(std::to_string(size), file), 0);
  const std::string bytes = bytesOf(file);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  ImageData img;
  std::string why;
  ASSERT_TRUE(readImageMemory(bytes.data(), bytes.size(), PictureUse::Texture, img, why)) << why;
  ASSERT_EQ(img.width, size);
  ASSERT_EQ(img.height, size);
  for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
    EXPECT_EQ(pixel(img, x, y)[3], 0) << x << "," << y;
  // Inside the tile everything is opaque; the sky at the top is blue.
  for (int y = size / 8; y < size - size / 8; ++y)
    for (int x = size / 8; x < size - size / 8; ++x) ASSERT_EQ(pixel(img, x, y)[3], 255);
  const uint8_t* sky = pixel(img, size / 4, size / 6);
  EXPECT_GT(sky[2], sky[0]);
  // A second run writes the same bytes, and leaves no half-written file behind.
  const fs::path again = scratch("again.png");
  ASSERT_EQ(drawIcon(std::to_string(size), again), 0);
  EXPECT_EQ(bytesOf(again), bytes);
  EXPECT_FALSE(fs::exists(fs::path(file.string() + ".part")));
  fs::remove_all(file.parent_path());
  fs::remove(again);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconSize, ::testing::Values(16, 48, 256));

TEST(Icon, ABadSizePrintsUsage) {
  for (const char* size : {"0", "", "abc", "-48", "48px", "1025", "99999999999999999999"}) {
    std::string errors;
    const fs::path file = scratch("bad.png");
    EXPECT_EQ(drawIcon(size, file, &errors), 2) << size;
    EXPECT_NE(errors.find("usage"), std::string::npos) << size << ": " << errors;
    EXPECT_FALSE(fs::exists(file)) << size;
  }
}

TEST(Icon, APlaceThatCannotBeWrittenGivesAMessage) {
  // A plain file stands where the icon's folder should be.
  const fs::path blocker = scratch("blocker");
  std::ofstream(blocker) << "not a folder";
  std::string errors;
  EXPECT_EQ(drawIcon("48", blocker / "icon.png", &errors), 1);
  EXPECT_NE(errors.find("cannot"), std::string::npos) << errors;
  fs::remove(blocker);
}

}  // namespace
}  // namespace kestrane
