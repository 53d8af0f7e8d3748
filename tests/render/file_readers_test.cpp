// The image reader: every format the game's pictures come in, and bytes that are no such file.
// (The mesh reader's damaged files are tried on the real helper, in mesh_reader_real_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "render/image_file.h"
#include "render/render_test_util.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const ImageData& img, int x, int y) {
  const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(ReadImage, EveryFormatGivesRowsFromTheTopWithAlpha) {
  struct Case {
    const char* file;
    int cell;       // pixels per quadrant
    int tolerance;  // JPEG is lossy
    int cornerAlpha;
  };
  for (Case c : {Case{"quad.bmp", 1, 0, 255},
                 {"quad.tga", 1, 0, 128},
                 {"quad.png", 1, 0, 128},
                 {"quad.jpg", 8, 12, 255}}) {
    SCOPED_TRACE(c.file);
    ImageData img;
    ASSERT_TRUE(readImageFile(rtest::renderFixture(c.file), img));
    ASSERT_EQ(img.width, 2 * c.cell);
    ASSERT_EQ(img.height, 2 * c.cell);
    ASSERT_EQ(img.rgba.size(), static_cast<size_t>(img.width * img.height * 4));
    const int mid = c.cell / 2;
    struct Want {
      int x, y;
      Rgba colour;
    };
    for (Want w : {Want{mid, mid, {255, 0, 0, 255}},
                   {c.cell + mid, mid, {0, 255, 0, 255}},
                   {mid, c.cell + mid, {0, 0, 255, 255}},
                   {c.cell + mid, c.cell + mid, {255, 255, 255, c.cornerAlpha}}}) {
      const Rgba got = pixel(img, w.x, w.y);
      EXPECT_NEAR(got.r, w.colour.r, c.tolerance) << w.x << "," << w.y;
      EXPECT_NEAR(got.g, w.colour.g, c.tolerance) << w.x << "," << w.y;
      EXPECT_NEAR(got.b, w.colour.b, c.tolerance) << w.x << "," << w.y;
      EXPECT_EQ(got.a, w.colour.a) << w.x << "," << w.y;
    }
  }
}

TEST(ReadImage, MissingEmptyTruncatedOrForeignFilesGiveNothing) {
  ImageData img;
  EXPECT_FALSE(readImageFile(rtest::renderFixture("absent.png"), img));
  EXPECT_FALSE(readImageFile(rtest::renderFixture(""), img));  // a folder
  EXPECT_FALSE(readImageFile(rtest::renderFixture("two_materials.x"), img));
  EXPECT_TRUE(img.rgba.empty());
  EXPECT_FALSE(readImageMemory(nullptr, 10, img));
  EXPECT_FALSE(readImageMemory("", 0, img));
  for (const char* file : {"quad.png", "quad.jpg", "quad.bmp", "quarter.tga"}) {
    const std::string bytes = rtest::readBytes(rtest::renderFixture(file));
    for (size_t cut : {size_t{1}, size_t{3}, size_t{12}, bytes.size() / 2}) {
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(cut));
      const bool ok = readImageMemory(bytes.data(), cut, img);
      // A decoder may fill a cut-off picture's missing rows, but never reports a wrong size.
      if (ok)
        EXPECT_EQ(img.rgba.size(), static_cast<size_t>(img.width * img.height * 4));
      else
        EXPECT_TRUE(img.rgba.empty());
    }
  }
}

TEST(ReadImage, HugeDimensionsInAHeaderAreRefused) {
  std::string bytes = rtest::readBytes(rtest::renderFixture("quad.png"));
  // IHDR width at offset 16, big-endian: claim 1,000,000 x 1,000,000.
  const unsigned char huge[8] = {0x00, 0x0f, 0x42, 0x40, 0x00, 0x0f, 0x42, 0x40};
  bytes.replace(16, 8, reinterpret_cast<const char*>(huge), 8);
  ImageData img;
  EXPECT_FALSE(readImageMemory(bytes.data(), bytes.size(), img));
}

}  // namespace
}  // namespace kestrane
