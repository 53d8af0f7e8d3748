// The title picture's decoder, on the generated picture and on damaged copies of it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/platform/jpeg_picture.h"

namespace kestrane {
namespace {

std::vector<uint8_t> titleBytes() {
  std::ifstream file(std::string(KESTRANE_DATA_DIR) + "/title.jpg", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(JpegPicture, DecodesTheTitlePicture) {
  const QImage image = readJpegFile(std::string(KESTRANE_DATA_DIR) + "/title.jpg");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 583);
  EXPECT_EQ(image.height(), 415);
}

TEST(JpegPicture, MissingOrNonJpegInputGivesNoPictureAndNoCrash) {
  EXPECT_TRUE(readJpegFile("/nonexistent/title.jpg").isNull());
  EXPECT_TRUE(decodeJpeg(nullptr, 0).isNull());
  const std::vector<uint8_t> garbage(1000, 0x5a);
  EXPECT_TRUE(decodeJpeg(garbage.data(), garbage.size()).isNull());
  const std::vector<uint8_t> bytes = titleBytes();
  ASSERT_GT(bytes.size(), 100u);
  // Only the start marker and part of a header.
  EXPECT_TRUE(decodeJpeg(bytes.data(), 20).isNull());
}

TEST(JpegPicture, AFileCutShortStillGivesAPictureOfTheFullSize) {
  const std::vector<uint8_t> bytes = titleBytes();
  ASSERT_GT(bytes.size(), 1000u);
  const QImage image = decodeJpeg(bytes.data(), bytes.size() / 2);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(583, 415));
}

TEST(JpegPicture, DamagedDataInsideTheImageDoesNotCrash) {
  std::vector<uint8_t> bytes = titleBytes();
  ASSERT_GT(bytes.size(), 1000u);
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 200; ++i) bytes[i] = 0xff;
  const QImage image = decodeJpeg(bytes.data(), bytes.size());
  // libjpeg may give up or carry on; either is fine as long as what comes back is whole.
  if (!image.isNull()) {
    EXPECT_EQ(image.size(), QSize(583, 415));
  }
}

}  // namespace
}  // namespace kestrane
