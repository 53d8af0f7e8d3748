// The real game with an asset file missing or refused, or with no audio device: it still starts,
// plays a match and ends cleanly when asked to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/real_game.h"
#include "support/tiny_files.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;

// A copy of the data folder (by symbolic links) without one file, and with the files in
// `replaced` holding the bytes given instead of the game's own.
class DataCopy {
 public:
  explicit DataCopy(const std::string& missing,
                    const std::map<std::string, std::string>& replaced = {}) {
    char pattern[] = "/tmp/kestrane-data-XXXXXX";
    dir_ = mkdtemp(pattern) ? pattern : "";
    for (const auto& entry : fs::directory_iterator(KESTRANE_DATA_DIR)) {
      const std::string name = entry.path().filename().string();
      const fs::path copy = fs::path(dir_) / name;
      if (replaced.count(name))
        std::ofstream(copy, std::ios::binary) << replaced.at(name);
      else if (name != missing)
        fs::create_symlink(entry.path(), copy);
    }
  }
  ~DataCopy() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Starts the game, plays a few frames of "1 на 1" and asks it to end; "" when all went well.
std::string playAndQuit(RealGame& game) {
  if (!game.start()) return "did not start:\n" + game.log();
  game.clickOn(Component::Button1);  // "1 на 1"
  // The arena click must land after the menu has gone, or the menu's window takes it. In the
  // arena's centre it also leaves the view level, as the mouse look reads the pointer's offset
  // from the centre.
  game.waitUntilIdle();
  game.clickOn(Component::Panel1);
  const auto frame = game.waitForScreen([](const Screenshot& s) {
    return s.count(0, 0, s.width, s.height / 3, [](Rgb c) { return c == kSky; }) > 10000;
  });
  if (!frame) return "no frame of the match was drawn:\n" + game.log();
  if (!game.running()) return "ended during the match:\n" + game.log();
  const int status = game.stop();
  if (status != 0) return "ended with status " + std::to_string(status) + ":\n" + game.log();
  return "";
}

// Every file the game loads by name, and one texture that a mesh names.
const std::vector<std::string> kFiles = {
    "env5.x",    "hand.x",    "one.x",     "_brask1.x",   "_brask2.x", "_brask3.x",
    "_brask4.x", "_brask5.x", "_brask6.x", "_brask7.x",   "_braskd.x", "_ysel1.x",
    "_yseld.x",  "_tree1.x",  "_treed.x",  "texture.bmp", "vec.tga",   "shot.wav",
    "slap.wav",  "step.wav",  "get.wav",   "title.jpg",
};

class MissingAsset : public ::testing::TestWithParam<std::string> {};

TEST_P(MissingAsset, GameStartsPlaysAndEndsCleanly) {
  ASSERT_TRUE(fs::exists(fs::path(KESTRANE_DATA_DIR) / GetParam()));
  DataCopy data(GetParam());
  ASSERT_FALSE(data.dir().empty());
  RealGame game(KESTRANE_EXECUTABLE, data.dir());
  const std::string problem = playAndQuit(game);
  EXPECT_EQ(problem, "");
}

INSTANTIATE_TEST_SUITE_P(EachFile, MissingAsset, ::testing::ValuesIn(kFiles), [](const auto& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(c) ? c : '_';
  return name;
});

// The arena's first texture, whatever the generator called it.
std::string firstArenaTexture() {
  std::ifstream arena(std::string(KESTRANE_DATA_DIR) + "/env5.x");
  std::string line, texture;
  while (texture.empty() && std::getline(arena, line)) {
    const auto at = line.find("TextureFilename");
    if (at == std::string::npos) continue;
    std::getline(arena, line);
    const auto open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open)
      texture = line.substr(open + 1, close - open - 1);
  }
  return texture;
}

TEST(MissingAsset, ATextureAMeshNamesMayBeMissing) {
  const std::string texture = firstArenaTexture();
  ASSERT_FALSE(texture.empty());
  DataCopy data(texture);
  RealGame game(KESTRANE_EXECUTABLE, data.dir());
  EXPECT_EQ(playAndQuit(game), "");
}

// Files of a few dozen bytes where the game's own were: pictures whose headers claim far more
// than they hold, and a sound that is an MP3. Each is refused by name with the reason, and the
// game plays on as it does without the file.
TEST(RefusedAsset, TinyFilesClaimingHugePicturesAndAnMp3SoundAreRefusedByName) {
  const std::string texture = firstArenaTexture();
  ASSERT_FALSE(texture.empty());
  DataCopy data("", {{texture, tiny::bmpHeader(16384, 16384)},
                     {"vec.tga", tiny::tgaHeader(4096, 4096, true)},
                     {"title.jpg", tiny::jpegHeader(16384, 16384)},
                     {"shot.wav", tiny::mp3Start()}});
  // A sound output the game can open (OpenAL's wave file), so that it reads its sounds.
  const std::string conf = data.dir() + "/alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers=wave\n[wave]\nfile=" << data.dir() << "/heard.wav\n";
  RealGame game(KESTRANE_EXECUTABLE, data.dir());
  game.setEnvironment("ALSOFT_CONF", conf);
  EXPECT_EQ(playAndQuit(game), "");
  const std::string log = game.log();
  for (const std::string& line :
       {"cannot read the texture \"" + texture + "\": its header claims 16384 x 16384 pixels",
        std::string("cannot read the texture \"vec.tga\": its header claims 4096 x 4096 pixels"),
        "cannot read the title picture \"" + data.dir() +
            "/title.jpg\": its header claims 16384 x 16384 pixels",
        std::string("cannot read the sound \"shot.wav\" (not a RIFF wave file)")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(NoAudioDevice, GameStartsPlaysAndEndsCleanly) {
  // OpenAL with no output it can open.
  const std::string conf = "/tmp/kestrane-no-audio-" + std::to_string(getpid()) + ".conf";
  std::ofstream(conf) << "[general]\ndrivers=no-such-driver\n";
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  game.setEnvironment("ALSOFT_CONF", conf);
  game.setEnvironment("ALSOFT_DRIVERS", "no-such-driver");
  EXPECT_EQ(playAndQuit(game), "");
  EXPECT_NE(game.log().find("no sound"), std::string::npos) << game.log();
  std::remove(conf.c_str());
}

}  // namespace
}  // namespace kestrane
