// The title picture's decoder, on the generated picture and on damaged copies of it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/platform/jpeg_picture.h"
#include "support/tiny_files.h"

namespace kestrane {
namespace {

std::vector<uint8_t> titleBytes() {
  std::ifstream file(std::string(KESTRANE_DATA_DIR) + "/title.jpg", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(JpegPicture, DecodesTheTitlePicture) {
  std::string why;
  const QImage image = readJpegFile(std::string(KESTRANE_DATA_DIR) + "/title.jpg", why);
  ASSERT_FALSE(image.isNull()) << why;
  EXPECT_EQ(image.width(), 583);
  EXPECT_EQ(image.height(), 415);
}

TEST(JpegPicture, MissingOrNonJpegInputGivesNoPictureAndSaysWhy) {
  std::string why;
  EXPECT_TRUE(readJpegFile("/nonexistent/title.jpg", why).isNull());
  EXPECT_EQ(why, "cannot open the file");
  EXPECT_TRUE(readJpegFile(KESTRANE_DATA_DIR, why).isNull());  // a folder
  EXPECT_EQ(why, "cannot open the file");
  EXPECT_TRUE(decodeJpeg(nullptr, 0, why).isNull());
  EXPECT_EQ(why, "not a JPEG picture");
  const std::vector<uint8_t> garbage(1000, 0x5a);
  EXPECT_TRUE(decodeJpeg(garbage.data(), garbage.size(), why).isNull());
  EXPECT_EQ(why, "not a JPEG picture");
  const std::vector<uint8_t> bytes = titleBytes();
  ASSERT_GT(bytes.size(), 100u);
  // Only the start marker and part of a header.
  why.clear();
  EXPECT_TRUE(decodeJpeg(bytes.data(), 20, why).isNull());
  EXPECT_FALSE(why.empty());
}

TEST(JpegPicture, ATitleClaimingMoreThanTheLargestScreenIsRefusedUndecoded) {
  // Headers of 29 bytes with nothing after them, claiming more than a title may be (16384 a
  // side) and more than the file can hold (8192 a side).
  for (const std::string& file : {tiny::jpegHeader(16384, 16384), tiny::jpegHeader(8192, 8192)}) {
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    std::string why;
    EXPECT_TRUE(decodeJpeg(bytes.data(), bytes.size(), why).isNull());
    EXPECT_EQ(why.find("its header claims "), 0u) << why;
  }
}

TEST(JpegPicture, AFileCutShortStillGivesAPictureOfTheFullSize) {
  const std::vector<uint8_t> bytes = titleBytes();
  ASSERT_GT(bytes.size(), 1000u);
  std::string why;
  const QImage image = decodeJpeg(bytes.data(), bytes.size() / 2, why);
  ASSERT_FALSE(image.isNull()) << why;
  EXPECT_EQ(image.size(), QSize(583, 415));
}

TEST(JpegPicture, DamagedDataInsideTheImageDoesNotCrash) {
  std::vector<uint8_t> bytes = titleBytes();
  ASSERT_GT(bytes.size(), 1000u);
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 200; ++i) bytes[i] = 0xff;
  std::string why;
  const QImage image = decodeJpeg(bytes.data(), bytes.size(), why);
  // libjpeg may give up or carry on; either is fine as long as what comes back is whole.
  if (!image.isNull()) {
    EXPECT_EQ(image.size(), QSize(583, 415));
  }
}

}  // namespace
}  // namespace kestrane
