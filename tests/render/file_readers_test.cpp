// The image reader: every format the game's pictures come in, and bytes that are no such file.
// (The mesh reader's damaged files are tried on the real helper, in mesh_reader_real_test.cpp.)
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "render/image_file.h"
#include "render/render_test_util.h"
#include "support/test_files.h"
#include "support/tiny_files.h"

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
  std::string why;
  EXPECT_FALSE(readImageMemory(nullptr, 10, PictureUse::Texture, img, why));
  EXPECT_FALSE(readImageMemory("", 0, PictureUse::Texture, img, why));
  for (const char* file : {"quad.png", "quad.jpg", "quad.bmp", "quarter.tga"}) {
    const std::string bytes = rtest::readBytes(rtest::renderFixture(file));
    for (size_t cut : {size_t{1}, size_t{3}, size_t{12}, bytes.size() / 2}) {
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(cut));
      const bool ok = readImageMemory(bytes.data(), cut, PictureUse::Texture, img, why);
      // A decoder may fill a cut-off picture's missing rows, but never reports a wrong size.
      if (ok)
        EXPECT_EQ(img.rgba.size(), static_cast<size_t>(img.width * img.height * 4));
      else
        EXPECT_TRUE(img.rgba.empty() && !why.empty());
    }
  }
}

TEST(ReadImage, HugeDimensionsInAHeaderAreRefused) {
  std::string bytes = rtest::readBytes(rtest::renderFixture("quad.png"));
  // IHDR width at offset 16, big-endian: claim 1,000,000 x 1,000,000.
  const unsigned char huge[8] = {0x00, 0x0f, 0x42, 0x40, 0x00, 0x0f, 0x42, 0x40};
  bytes.replace(16, 8, reinterpret_cast<const char*>(huge), 8);
  ImageData img;
  std::string why;
  EXPECT_FALSE(readImageMemory(bytes.data(), bytes.size(), PictureUse::Texture, img, why));
}

// Headers of a few dozen bytes claiming a picture larger than its use takes, or more pixels than
// the file holds: each is refused from the header alone, before a pixel is decoded or allocated,
// with a reason that gives the size claimed.
TEST(ReadImage, AHeaderClaimingMoreThanItsUseTakesOrItsFileHoldsIsRefusedUndecoded) {
  const std::string tooLarge = ", and a texture may be 1 to 4096 pixels a side";
  const std::string titleTooLarge = ", and the title picture may be 1 to 8192 pixels a side";
  const std::string tooShort = ", which take at least ";
  struct Case {
    const char* name;
    std::string bytes;
    PictureUse use;
    std::string claim, reason;
  };
  const PictureUse texture = PictureUse::Texture, title = PictureUse::Title;
  const Case cases[] = {
      {"BMP", tiny::bmpHeader(16384, 16384), texture, "16384 x 16384", tooLarge},
      {"BMP", tiny::bmpHeader(4097, 1), texture, "4097 x 1", tooLarge},
      {"BMP", tiny::bmpHeader(0, 10), texture, "0 x 10", tooLarge},
      {"BMP", tiny::bmpHeader(4096, 4096), texture, "4096 x 4096", tooShort},
      {"BMP from the top", tiny::bmpHeader(1000, -1000), texture, "1000 x 1000", tooShort},
      {"TGA", tiny::tgaHeader(65535, 65535, false), texture, "65535 x 65535", tooLarge},
      {"TGA", tiny::tgaHeader(4096, 4096, false), texture, "4096 x 4096", tooShort},
      {"run-length TGA", tiny::tgaHeader(4096, 4096, true), texture, "4096 x 4096", tooShort},
      {"PNG", tiny::pngHeader(16384, 16384), texture, "16384 x 16384", tooLarge},
      {"PNG", tiny::pngHeader(4096, 4096), texture, "4096 x 4096", tooShort},
      {"JPEG", tiny::jpegHeader(16384, 16384), texture, "16384 x 16384", tooLarge},
      {"JPEG", tiny::jpegHeader(4096, 4096), texture, "4096 x 4096", tooShort},
      {"title JPEG", tiny::jpegHeader(65000, 65000), title, "65000 x 65000", titleTooLarge},
      {"title JPEG", tiny::jpegHeader(8193, 100), title, "8193 x 100", titleTooLarge},
      {"title JPEG", tiny::jpegHeader(8192, 8192), title, "8192 x 8192", tooShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " claiming " + c.claim);
    EXPECT_LE(c.bytes.size(), 64u);
    ImageData img;
    std::string why;
    EXPECT_FALSE(readImageMemory(c.bytes.data(), c.bytes.size(), c.use, img, why));
    EXPECT_TRUE(img.rgba.empty());
    EXPECT_EQ(why.find("its header claims " + c.claim + " pixels" + c.reason), 0u) << why;
    if (c.reason == tooShort) {
      EXPECT_NE(why.find("but the file has only " + std::to_string(c.bytes.size())),
                std::string::npos)
          << why;
    }
  }
}

// PNG chunks stb_image would mishandle, the first two found by fuzzing: it makes room for a
// chunk before reading it (2 GB here), and copies an empty first image data chunk to a null
// pointer. Each is refused unread.
TEST(ReadImage, PngChunksTheDecoderCannotTakeAreRefusedUnread) {
  const std::string picture = tiny::pngHeader(2, 2);
  const std::string signature = picture.substr(0, 8), end = picture.substr(picture.size() - 12);
  std::string huge;
  tiny::be32(huge, 0x76000013);
  huge += "IDATx";
  struct Case {
    const char* name;
    std::string bytes, reason;
  };
  const Case cases[] = {
      {"a chunk claiming 2 GB", picture.substr(0, picture.size() - 12) + huge + end,
       "a PNG chunk claims 1979711507 bytes, more than the file has"},
      {"an empty first image data chunk",
       picture.substr(0, picture.size() - 12) + tiny::pngChunk("IDAT", "") + end,
       "a PNG whose image data starts with an empty chunk"},
      {"Apple's chunk before the header",
       signature + tiny::pngChunk("CgBI", "Pxyz") + picture.substr(8),
       "a PNG that does not start with its header chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageData img;
    std::string why;
    EXPECT_FALSE(readImageMemory(c.bytes.data(), c.bytes.size(), PictureUse::Texture, img, why));
    EXPECT_EQ(why, c.reason);
  }
}

// The bounds refuse only what no file of that length can be: pictures at the largest side a
// texture may have, packed as tightly as their formats allow, are read.
TEST(ReadImage, PicturesAtTheLargestSideAndPackedTightestAreRead) {
  constexpr uint32_t kSide = 4096;
  // A BMP of one row, all its bytes there.
  std::string bmp = tiny::bmpHeader(kSide, 1) + std::string(kSide * 3, '\x40');
  // A run-length TGA of 4096 x 4 in packets of 128 pixels: the shortest such a file can be.
  std::string tga = tiny::tgaHeader(kSide, 4, true);
  for (uint32_t run = 0; run < kSide * 4 / 128; ++run)
    tiny::bytes(tga, {0xff, 0x40, 0x40, 0x40, 0xff});
  // A black PNG of 4096 x 1024, deflated as hard as zlib can (about 1029 to 1).
  constexpr uint32_t kPngHeight = 1024;
  const std::string rows(kPngHeight * (1 + kSide * 4), '\0');
  std::string deflated(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf deflatedSize = static_cast<uLongf>(deflated.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                      reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                      Z_BEST_COMPRESSION),
            Z_OK);
  deflated.resize(deflatedSize);
  std::string png = tiny::pngHeader(kSide, kPngHeight);
  png.insert(png.size() - 12, tiny::pngChunk("IDAT", deflated));
  struct Case {
    const char* name;
    const std::string& bytes;
    int32_t height;
  };
  for (const Case& c : {Case{"BMP", bmp, 1}, {"TGA", tga, 4}, {"PNG", png, int32_t{kPngHeight}}}) {
    SCOPED_TRACE(c.name);
    ImageData img;
    std::string why;
    ASSERT_TRUE(readImageMemory(c.bytes.data(), c.bytes.size(), PictureUse::Texture, img, why))
        << why;
    EXPECT_EQ(img.width, static_cast<int32_t>(kSide));
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.rgba.size(), static_cast<size_t>(img.width) * img.height * 4);
  }
}

}  // namespace
}  // namespace kestrane
