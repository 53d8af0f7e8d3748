// The game's files on disk: reading inside the data folder, and how start-up finds that folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/platform/data_folder.h"
#include "support/scratch_dir.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

// A scratch folder named for these tests.
class Folder : public ScratchDir {
 public:
  Folder() : ScratchDir("kestrane-data") {}
};

TEST(DataFolder, ReadsWholeFilesInsideTheFolderAndNothingElse) {
  Folder outside;
  // The length is given because the text holds a zero byte: built from the bare literal, the
  // string would stop after the 4 characters "xof ".
  outside.write("data/env5.x", std::string("xof \0 0303", 10));
  outside.write("data/skins/red.bmp", "BM");
  outside.write("data/empty.wav", "");
  outside.write("secret.txt", "not the game's");
  // The root is the data subfolder, so secret.txt really exists one level above it. Its refusal
  // below therefore comes from where it lies, not from its absence.
  const DataFolder files(outside.path() + "/data");
  EXPECT_EQ(files.read("env5.x"), std::string("xof \0 0303", 10));
  EXPECT_EQ(files.read("skins/red.bmp"), "BM");
  // An empty file still yields a value, which sets it apart from the refusals below, where there
  // is none.
  EXPECT_EQ(files.read("empty.wav"), "");
  for (const std::string& name :
       {std::string("absent.x"), std::string(), std::string("skins"), std::string("skins/"),
        std::string("../secret.txt"), std::string("skins/../../secret.txt"),
        outside.path() + "/secret.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.read(name).has_value());
  }
}

TEST(DataFolder, TheWorkingDirectoryWhenItHoldsTheGameElseTheInstallationsShareFolder) {
  Folder working;
  EXPECT_EQ(findDataRoot(working.path(), "/opt/kestrane/bin"), "/opt/kestrane/share/kestrane");
  // A picture alone does not make the folder the game's: the answer changes only once
  // kDataMarkerFile is there too.
  working.write("title.jpg", "only the picture");
  EXPECT_EQ(findDataRoot(working.path(), "/usr/bin"), "/usr/share/kestrane");
  working.write(kDataMarkerFile, "xof ");
  EXPECT_EQ(findDataRoot(working.path(), "/usr/bin"), working.path());
}

TEST(DataFolder, ThisProcessLooksInItsWorkingDirectoryFirst) {
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the results are compared.
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(KESTRANE_DATA_DIR), 0);
  const std::string root = findDataRoot();
  // Elsewhere, beside the installation the test program would have.
  Folder empty;
  ASSERT_EQ(chdir(empty.path().c_str()), 0);
  const std::string elsewhere = findDataRoot();
  ASSERT_EQ(chdir(old), 0);
  // Both sides are resolved because the two spellings of the folder may differ by symbolic links.
  EXPECT_EQ(fs::canonical(root), fs::canonical(KESTRANE_DATA_DIR));
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  // The ".." is folded as text, so /b/tests/../share/kestrane becomes /b/share/kestrane. The
  // folder need not exist, which canonical would demand.
  EXPECT_EQ(elsewhere, (exe.parent_path() / ".." / "share" / "kestrane").lexically_normal());
}

}  // namespace
}  // namespace kestrane
