// The real game finds another on the LAN: two instances of the executable in a network namespace
// the test makes, with a veth pair as their LAN. The first hosts; the second's network panel
// lists it, and a click on the listed game fills "адрес сервера", which "коннект" then reaches.
#include <gtest/gtest.h>

#include <string>

#include "app/form_view.h"
#include "net/own_lan.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

// The duel connections up on the game's port, as the system lists them.
std::string establishedDuels() {
  return runCommand({"ss", "-Htn", "state", "established", "( sport = :13666 )"});
}

TEST(RealGameLan, ASecondGameListsTheFirstAndAClickFillsTheAddress) {
  if (!makeOwnLan()) GTEST_SKIP() << "needs root to make a network namespace with a veth pair";
  RealGame host(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(host.start()) << host.log();
  host.clickOn(Component::Button9);  // "создать"
  // Its menu back: a game does not list itself, so the panel is plain where a game would show.
  host.tapKey("Escape");
  ASSERT_TRUE(host.waitUntilIdle());
  const Screenshot before = RealGame::screenshot();
  ASSERT_FALSE(before.empty());
  RealGame finder(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(finder.start()) << finder.log();  // it covers the first

  const RealGame::Geometry listed = RealGame::placeOf(Component::LanGame1);
  const RealGame::Geometry edit = RealGame::placeOf(Component::Edit3);
  // The game's button appears where the panel was plain.
  const auto shown = finder.waitForScreen([&](const Screenshot& s) {
    return s.shareEqual(listed.x, listed.y, listed.width, listed.height, before, listed.x,
                        listed.y) < 0.8;
  });
  ASSERT_TRUE(shown.has_value()) << "no game listed\n" << finder.log() << host.log();

  finder.clickOn(Component::LanGame1);
  const auto filled = finder.waitForScreen([&](const Screenshot& s) {
    return s.shareEqual(edit.x, edit.y, edit.width, edit.height, *shown, edit.x, edit.y) < 1.0;
  });
  ASSERT_TRUE(filled.has_value()) << "the address was not filled in";
  EXPECT_EQ(establishedDuels(), "");
  finder.clickOn(Component::Button8);  // "коннект" to what the click filled in
  const bool connected =
      waitUntil([] { return establishedDuels().find("10.213.0.") != std::string::npos; });
  EXPECT_TRUE(connected) << "the filled-in address was not the host's";
  EXPECT_EQ(finder.stop(), 0);
  EXPECT_EQ(host.stop(), 0);
}

TEST(RealGameLan, TheCommandLinesPortIsWhereCreateListens) {
  if (!makeOwnLan()) GTEST_SKIP() << "needs root to make a network namespace with a veth pair";
  RealGame host(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  host.setArguments({"--port", "14123"});
  ASSERT_TRUE(host.start()) << host.log();
  host.clickOn(Component::Button9);  // "создать"
  EXPECT_TRUE(waitUntil([] { return runCommand({"ss", "-Htln", "( sport = :14123 )"}) != ""; }));
  EXPECT_EQ(runCommand({"ss", "-Htln", "( sport = :13666 )"}), "");
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
}  // namespace kestrane
