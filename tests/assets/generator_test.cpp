// The generator itself: it writes every file the game loads, the same bytes on every run, and
// answers a bad command line or an unusable folder with a message instead of a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  fs::path p =
      fs::temp_directory_path() / ("kestrane_assetgen_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(p);
  return p;
}

// Runs the generator through the shell; returns its exit status and what it printed on stderr.
int runGenerator(const std::string& arguments, std::string* errors = nullptr) {
  fs::path log = scratch("stderr.txt");
  std::string command =
      std::string("\"") + KESTRANE_ASSETGEN + "\" " + arguments + " 2>\"" + log.string() + "\"";
  int status = std::system(command.c_str());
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

TEST(Generator, WritesEveryFileTheGameLoads) {
  const char* files[] = {"env5.x",      "hand.x",    "one.x",     "_brask1.x", "_brask2.x",
                         "_brask3.x",   "_brask4.x", "_brask5.x", "_brask6.x", "_brask7.x",
                         "_braskd.x",   "_ysel1.x",  "_yseld.x",  "_tree1.x",  "_treed.x",
                         "texture.bmp", "vec.tga",   "shot.wav",  "slap.wav",  "step.wav",
                         "get.wav",     "title.jpg"};
  for (const char* f : files) {
    fs::path p = fs::path(KESTRANE_DATA_DIR) / f;
    ASSERT_TRUE(fs::is_regular_file(p)) << f;
    EXPECT_GT(fs::file_size(p), 100u) << f;
  }
}

// A path as one word of a shell command.
std::string quoted(const fs::path& path) {
  std::string out = "\"";
  out += path.string();
  out += '"';
  return out;
}

TEST(Generator, TwoRunsWriteIdenticalBytesMatchingTheBuild) {
  fs::path a = scratch("a"), b = scratch("b");
  ASSERT_EQ(runGenerator(quoted(a)), 0);
  ASSERT_EQ(runGenerator(quoted(b)), 0);
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(a)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".part"), std::string::npos) << "a half-written file left behind";
    std::string first = bytesOf(entry.path());
    EXPECT_EQ(first, bytesOf(b / name));
    // The build's data folder holds what this generator writes.
    EXPECT_EQ(first, bytesOf(fs::path(KESTRANE_DATA_DIR) / name));
    ++count;
  }
  EXPECT_EQ(count, static_cast<size_t>(std::distance(fs::directory_iterator(b), {})));
  EXPECT_GT(count, 20u);
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(Generator, WithoutAFolderPrintsUsage) {
  std::string errors;
  EXPECT_EQ(runGenerator("", &errors), 2);
  EXPECT_NE(errors.find("usage"), std::string::npos) << errors;
}

TEST(Generator, AFolderThatCannotBeMadeGivesAMessage) {
  // A plain file stands where the folder's parent should be.
  fs::path blocker = scratch("blocker");
  std::ofstream(blocker) << "not a folder";
  std::string errors;
  EXPECT_EQ(runGenerator(quoted(blocker / "data"), &errors), 1);
  EXPECT_NE(errors.find("cannot"), std::string::npos) << errors;
  fs::remove(blocker);
}

}  // namespace
