// The game's mesh reader on its real helper process: bytes that are no mesh file, damaged files,
// files that crash the importer library, and a helper that is missing, dies or talks nonsense.
// Each gives a refusal with a message and an empty mesh; the game's process never crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <iterator>
#include <random>
#include <string>

#include "render/platform/mesh_reader_process.h"
#include "render/render_test_util.h"
#include "render/x_file.h"

namespace kestrane {
namespace {

// One helper for the whole program, as in the game; a fresh reader (no meshes kept) per read.
MeshReaderProcess& helper() {
  static MeshReaderProcess process(KESTRANE_MESH_READER);
  return process;
}

bool readXMemory(const void* data, size_t size, MeshData& out, std::string& error) {
  MeshReader reader(helper());
  return reader.read(data, size, out, error);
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
}

// Written to by a handler of this process's crash signals; the reader's copy must not run it.
int crashPipe[2] = {-1, -1};
void onCrashSignal(int) {
  const char byte = 1;
  const ssize_t written = write(crashPipe[1], &byte, 1);
  (void)written;
}

// These files make the importer library itself crash; here each is only a file that fails, the
// game's own handlers of such signals never hear of it, and the next file reads.
TEST(ReadX, FilesThatCrashTheImporterAreRefused) {
  ASSERT_EQ(pipe(crashPipe), 0);
  fcntl(crashPipe[0], F_SETFL, O_NONBLOCK);
  const int crashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  struct sigaction action = {}, previous[std::size(crashSignals)] = {};
  action.sa_handler = onCrashSignal;
  for (size_t i = 0; i < std::size(crashSignals); ++i)
    sigaction(crashSignals[i], &action, &previous[i]);

  MeshData data;
  std::string error;
  for (const std::string& file :
       {rtest::renderFixture("damaged_material_list.x"),
        std::string(KESTRANE_FUZZ_CORPUS) + "/x_mesh/binary_empty_array.x"}) {
    SCOPED_TRACE(file);
    const std::string bytes = rtest::readBytes(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(readXMemory(bytes.data(), bytes.size(), data, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_TRUE(data.subsets.empty());
  }
  char byte = 0;
  EXPECT_EQ(read(crashPipe[0], &byte, 1), -1) << "the parent's handler ran in the reader's copy";
  for (size_t i = 0; i < std::size(crashSignals); ++i)
    sigaction(crashSignals[i], &previous[i], nullptr);
  close(crashPipe[0]);
  close(crashPipe[1]);
  // And the reader still works afterwards.
  const std::string good = rtest::readBytes(rtest::renderFixture("two_materials.x"));
  EXPECT_TRUE(readXMemory(good.data(), good.size(), data, error)) << error;
  EXPECT_EQ(data.subsets.size(), 2u);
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

// The helper is missing, ends at once (the request then meets a closed socket, which must not
// raise SIGPIPE in the game), or answers with something that is no mesh (cat echoes the request).
TEST(ReadX, AHelperThatIsMissingDiesOrTalksNonsenseGivesAMessage) {
  const std::string good = rtest::readBytes(rtest::renderFixture("two_materials.x"));
  for (const char* path : {"/nonexistent/kestrane-mesh-reader", "/bin/true", "/bin/cat"}) {
    SCOPED_TRACE(path);
    MeshReaderProcess process(path);
    MeshReader reader(process);
    for (int round = 0; round < 2; ++round) {  // and again, with the helper started afresh
      MeshData data;
      std::string error;
      EXPECT_FALSE(reader.read(good.data(), good.size(), data, error));
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(data.vertices.empty());
      EXPECT_TRUE(data.subsets.empty());
    }
  }
}

TEST(ReadX, TheGameFindsItsHelper) {
  const std::string path = meshReaderPath();
  EXPECT_NE(path.find("kestrane-mesh-reader"), std::string::npos) << path;
  EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
}

}  // namespace
}  // namespace kestrane
