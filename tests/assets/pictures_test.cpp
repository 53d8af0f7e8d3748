// The generated textures and the title picture, decoded by the game's own image reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "render/image_file.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

std::string dataFile(const std::string& name) {
  return std::string(KESTRANE_DATA_DIR) + "/" + name;
}

ImageData decode(const std::string& name) {
  ImageData image;
  EXPECT_TRUE(readImageFile(dataFile(name), image)) << name;
  return image;
}

const uint8_t* pixel(const ImageData& img, int x, int y) {
  return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
}

TEST(VectorTexture, IsMostlyTranslucentAndGlowsBluishWhiteTowardTheMiddle) {
  ImageData img = decode("vec.tga");
  ASSERT_GT(img.width, 8);
  ASSERT_GT(img.height, 8);
  const uint8_t* centre = pixel(img, img.width / 2, img.height / 2);
  const uint8_t* corner = pixel(img, 0, 0);
  const uint8_t* edge = pixel(img, img.width / 2, 1);
  EXPECT_GT(centre[3], 160);
  EXPECT_EQ(corner[3], 0);
  EXPECT_LT(edge[3], 40);
  EXPECT_GE(centre[2], centre[0]);  // bluish: blue at least as strong as red
  EXPECT_GT(centre[0] + centre[1] + centre[2], 600);
  // Alpha falls off from the middle outward along a radius.
  int previous = 256;
  for (int x = img.width / 2; x < img.width; x += img.width / 16) {
    int a = pixel(img, x, img.height / 2)[3];
    EXPECT_LE(a, previous);
    previous = a;
  }
  double sum = 0;
  for (size_t i = 3; i < img.rgba.size(); i += 4) sum += img.rgba[i];
  EXPECT_LT(sum / (img.rgba.size() / 4) / 255.0, 0.35);
}

// Opaque textures: the vectors leave alpha blending switched on for the rest of the game, so
// every other texture must be fully opaque to keep drawing as it is.
class OpaqueTexture : public ::testing::TestWithParam<const char*> {};

TEST_P(OpaqueTexture, DecodesOpaqueWithinTheSizeLimit) {
  ImageData img = decode(GetParam());
  ASSERT_GT(img.width, 0);
  EXPECT_LE(img.width, 512);
  EXPECT_LE(img.height, 512);
  EXPECT_EQ(img.width & (img.width - 1), 0) << "width a power of two";
  EXPECT_EQ(img.height & (img.height - 1), 0) << "height a power of two";
  for (size_t i = 3; i < img.rgba.size(); i += 4) ASSERT_EQ(img.rgba[i], 255);
}

INSTANTIATE_TEST_SUITE_P(Assets, OpaqueTexture,
                         ::testing::Values("texture.bmp", "spark.bmp", "arena_floor.bmp",
                                           "arena_wall.bmp", "brask_head.bmp", "ysel_suit.bmp",
                                           "tree_leaves.bmp", "hand_wrap.bmp"));

TEST(TitlePicture, IsTheMenuSizeAndNotBlank) {
  ImageData img = decode("title.jpg");
  EXPECT_EQ(img.width, 583);
  EXPECT_EQ(img.height, 415);
  double sum = 0, sumSq = 0;
  size_t n = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    double lum = 0.3 * img.rgba[i] + 0.59 * img.rgba[i + 1] + 0.11 * img.rgba[i + 2];
    sum += lum;
    sumSq += lum * lum;
    ++n;
  }
  double mean = sum / n;
  EXPECT_GT(mean, 40);
  EXPECT_LT(mean, 220);
  EXPECT_GT(std::sqrt(sumSq / n - mean * mean), 25) << "a picture, not a flat colour";
}

TEST(TitlePicture, NameStandsInTheBandTheMenuPanelsLeaveOpen) {
  // The letters are bright metal with a dark outline: strong light and dark pixels side by side
  // in the middle band on the right, where no panel covers the picture.
  ImageData img = decode("title.jpg");
  int bright = 0, dark = 0;
  for (int y = 175; y < 245; ++y) {
    for (int x = 240; x < 560; ++x) {
      const uint8_t* p = pixel(img, x, y);
      int lum = (p[0] + p[1] + p[2]) / 3;
      if (lum > 220) ++bright;
      if (lum < 50) ++dark;
    }
  }
  EXPECT_GT(bright, 1000);
  EXPECT_GT(dark, 1000);
}

// The size limits leave every picture the game ships readable for what it is used for.
TEST(Pictures, EveryPictureOfTheGameIsTakenForItsUse) {
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRANE_DATA_DIR)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (extension != ".bmp" && extension != ".tga" && extension != ".jpg") continue;
    SCOPED_TRACE(name);
    const std::string bytes = readFileBytes(entry.path().string());
    const PictureUse use = name == "title.jpg" ? PictureUse::Title : PictureUse::Texture;
    ImageData img;
    std::string why;
    EXPECT_TRUE(readImageMemory(bytes.data(), bytes.size(), use, img, why)) << why;
    EXPECT_GT(img.width, 0);
    ++pictures;
  }
  EXPECT_GT(pictures, 20);
}

}  // namespace
}  // namespace kestrane
