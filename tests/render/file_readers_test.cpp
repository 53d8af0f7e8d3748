// The image and mesh file readers: every format the game's files come in, and bytes that are no
// such file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <random>

#include "render/image_file.h"
#include "render/render_test_util.h"
#include "render/x_file.h"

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

TEST(ReadX, ForeignBytesAreRefusedWithAMessage) {
  MeshData data;
  std::string error;
  for (const std::string& bytes :
       {std::string(), std::string("xof "), std::string("xof 0303zzz 0032"),
        std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
        rtest::readBytes(rtest::renderFixture("quad.png"))}) {
    error.clear();
    EXPECT_FALSE(readXMemory(bytes.data(), bytes.size(), data, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(data.vertices.empty());
    EXPECT_TRUE(data.subsets.empty());
  }
  EXPECT_FALSE(readXFile(rtest::renderFixture("absent.x"), data, error));
  EXPECT_FALSE(error.empty());
}

// Written to by a handler of this process's crash signals; the reader's copy must not run it.
int crashPipe[2] = {-1, -1};
void onCrashSignal(int) {
  const char byte = 1;
  const ssize_t written = write(crashPipe[1], &byte, 1);
  (void)written;
}

// This file makes the underlying importer itself crash; here it is only a file that
// fails, and the game's own handlers of such signals never hear of it.
TEST(ReadX, AFileThatCrashesTheImporterIsRefused) {
  ASSERT_EQ(pipe(crashPipe), 0);
  fcntl(crashPipe[0], F_SETFL, O_NONBLOCK);
  const int crashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  struct sigaction action = {}, previous[std::size(crashSignals)] = {};
  action.sa_handler = onCrashSignal;
  for (size_t i = 0; i < std::size(crashSignals); ++i)
    sigaction(crashSignals[i], &action, &previous[i]);

  MeshData data;
  std::string error;
  EXPECT_FALSE(readXFile(rtest::renderFixture("damaged_material_list.x"), data, error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_TRUE(data.subsets.empty());
  char byte = 0;
  EXPECT_EQ(read(crashPipe[0], &byte, 1), -1) << "the parent's handler ran in the reader's copy";
  for (size_t i = 0; i < std::size(crashSignals); ++i)
    sigaction(crashSignals[i], &previous[i], nullptr);
  close(crashPipe[0]);
  close(crashPipe[1]);
  // And the reader still works afterwards.
  EXPECT_TRUE(readXFile(rtest::renderFixture("two_materials.x"), data, error)) << error;
}

std::string triangleWith(const std::string& vertexCount, const std::string& firstCorner) {
  return "xof 0303txt 0032\nMesh m {\n " + vertexCount + ";\n " + firstCorner +
         ",\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,2,1;;\n}\n";
}

// A count the file cannot hold (negative, or more elements than it has bytes) is refused at
// once instead of being allocated; the same numbers where coordinates belong are coordinates.
TEST(ReadX, ImpossibleCountsAreRefusedButPlainIntegersStillReadAsCoordinates) {
  MeshData data;
  std::string error;
  for (const char* count : {"-1", "-100", "400000000", "99999999999999999999"}) {
    SCOPED_TRACE(count);
    const std::string bytes = triangleWith(count, "0.0;0.0;0.0;");
    EXPECT_FALSE(readXMemory(bytes.data(), bytes.size(), data, error));
    EXPECT_TRUE(data.vertices.empty());
  }
  const std::string bytes = triangleWith("3", "-1;100000;7;");
  ASSERT_TRUE(readXMemory(bytes.data(), bytes.size(), data, error)) << error;
  ASSERT_EQ(data.subsets.size(), 1u);
  bool found = false;
  for (const MeshVertex& v : data.vertices)
    found = found || (v.px == -1.0f && v.py == 100000.0f && v.pz == 7.0f);
  EXPECT_TRUE(found);
}

// Every prefix of a good file, and random damage to it, gives either a consistent mesh or a
// refusal: never an index past the vertices.
TEST(ReadX, DamagedFilesGiveAConsistentMeshOrARefusal) {
  const std::string good = rtest::readBytes(rtest::renderFixture("two_materials.x"));
  auto check = [](const std::string& bytes) {
    MeshData data;
    std::string error;
    if (!readXMemory(bytes.data(), bytes.size(), data, error)) {
      EXPECT_TRUE(data.subsets.empty());
      return;
    }
    for (const auto& s : data.subsets) {
      EXPECT_EQ(s.indices.size() % 3, 0u);
      for (uint32_t i : s.indices) ASSERT_LT(i, data.vertices.size());
    }
  };
  for (size_t cut = 0; cut < good.size(); cut += 7) check(good.substr(0, cut));
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = 16 + rng() % (bytes.size() - 16);
      bytes[at] = static_cast<char>("0123456789;,{}-.9x "[rng() % 19]);
    }
    check(bytes);
  }
}

}  // namespace
}  // namespace kestrane
