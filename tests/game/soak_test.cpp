// A long random game in every line-up (100,000 ticks, about fifty minutes of play each): nothing
// in the world may ever stop being a finite number, and memory must not grow, whatever the
// player does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/world.h"
#include "game/unit.h"
#include "net/state_packet.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

constexpr int kTicksPerLineUp = 100000;
// Memory is measured once the game has settled, and again at the end.
constexpr int kSettleTicks = 5000;
// What the resident set may still grow by after settling (allocator noise, not a leak).
constexpr long kAllowedGrowthKiB = 2048;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in quarantine, so resident memory grows there by design;
// its leak checker does this check's work in that build.
constexpr bool kMemoryIsMeaningful = false;
#else
constexpr bool kMemoryIsMeaningful = true;
#endif

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

enum class LineUp { Duel, DuelWithFiveUnits, Rival, NetworkClient, NetworkServer };

struct SoakCase {
  const char* name;
  LineUp lineUp;
  uint32_t seed;
};

void choose(TestGame& game, LineUp lineUp) {
  switch (lineUp) {
    case LineUp::Duel:
      game.form->Button1Click();
      break;
    case LineUp::DuelWithFiveUnits:
      game.form->Button3Click();
      break;
    case LineUp::Rival:
      game.form->Button2Click();
      break;
    case LineUp::NetworkClient:
      game.form->Button8Click();
      break;
    case LineUp::NetworkServer:
      game.form->Button9Click();
      break;
  }
}

// Every number the tick moves, by name, so a failure says which one went bad.
std::vector<std::pair<std::string, double>> numbers(World& w) {
  std::vector<std::pair<std::string, double>> n = {
      {"player.x", w.player.x},
      {"player.y", w.player.y},
      {"player.z", w.player.z},
      {"player.flipAngle", w.player.flipAngle},
      {"player.rollAngle", w.player.rollAngle},
      {"cameraYaw", w.cameraYaw},
      {"cameraPitch", w.cameraPitch},
      {"mouseDx", w.mouseDx},
      {"mouseDy", w.mouseDy},
      {"leftVectorLength", w.leftVectorLength},
      {"rightVectorLength", w.rightVectorLength},
      {"fistReach", w.fistReach},
      {"playerHealth", w.playerHealth},
      {"rivalHealth", w.rivalHealth},
      {"gunmanPos.x", w.gunmanPos.x},
      {"gunmanPos.z", w.gunmanPos.z},
      {"gunmanKnockAngle", w.gunmanKnockAngle},
      {"gunmanHeading", w.gunmanHeading},
  };
  for (int k = 1; k < static_cast<int>(w.units.size()); ++k) {
    const tunit* u = w.units[k].get();
    if (!u) continue;
    const std::string s = "units[" + std::to_string(k) + "].";
    n.push_back({s + "x", u->x});
    n.push_back({s + "y", u->y});
    n.push_back({s + "z", u->z});
    n.push_back({s + "health", u->health});
    n.push_back({s + "knockBack", u->knockBack});
    n.push_back({s + "knockDir", u->knockDir});
    n.push_back({s + "facing", u->facing});
  }
  const StatePacket& p = w.statePacket;
  n.push_back({"block.mouseDx", p.mouseDx});
  n.push_back({"block.pose.yaw", p.pose.yaw});
  for (int i = 1; i <= kStateSegments; ++i) {
    n.push_back({"block.left[" + std::to_string(i) + "]",
                 p.leftSegments[i].x + p.leftSegments[i].y + p.leftSegments[i].z});
    n.push_back({"block.right[" + std::to_string(i) + "]",
                 p.rightSegments[i].x + p.rightSegments[i].y + p.rightSegments[i].z});
  }
  return n;
}

// The same numbers as above without naming them.
bool allFinite(World& w) {
  double sum = w.player.x + w.player.y + w.player.z + w.player.flipAngle + w.player.rollAngle +
               w.cameraYaw + w.cameraPitch + w.mouseDx + w.mouseDy + w.leftVectorLength +
               w.rightVectorLength + w.fistReach + w.playerHealth + w.rivalHealth +
               w.gunmanPos.x + w.gunmanPos.z + w.gunmanKnockAngle + w.gunmanHeading;
  for (const auto& u : w.units)
    if (u) sum += u->x + u->y + u->z + u->health + u->knockBack + u->knockDir + u->facing;
  const StatePacket& p = w.statePacket;
  sum += p.mouseDx + p.pose.yaw;
  for (int i = 1; i <= kStateSegments; ++i)
    sum += p.leftSegments[i].x + p.leftSegments[i].y + p.leftSegments[i].z +
           p.rightSegments[i].x + p.rightSegments[i].y + p.rightSegments[i].z;
  // Finite values can still add up to infinity; then the names sort it out.
  return std::isfinite(sum);
}

class Soak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(Soak, RandomPlayLeavesEveryNumberFinite) {
  const SoakCase& c = GetParam();
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  ScriptedHost& host = game.host;
  choose(game, c.lineUp);
  game.form->Panel1Click();

  std::mt19937 rng(c.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  std::normal_distribution<double> wiggle(0, 12);
  std::uniform_int_distribution<int> flick(-400, 400);
  std::uniform_int_distribution<uint32_t> jitter(0, 3);

  // How often each key changes state per tick: Ctrl and the buttons are held for a while, so
  // the vectors extend, hover and retract; the rest is mashed.
  const std::pair<Key, double> keys[] = {
      {Key::LeftCtrl, 0.03}, {Key::LeftButton, 0.08}, {Key::RightButton, 0.08},
      {Key::W, 0.1},         {Key::A, 0.1},           {Key::S, 0.1},
      {Key::D, 0.1},         {Key::Space, 0.08},      {Key::Z, 0.05},
      {Key::Q, 0.05},        {Key::E, 0.05},          {Key::LeftShift, 0.03},
  };
  std::vector<bool> down(std::size(keys), false);

  game.device->recording = false;
  long settledKiB = 0;
  uint32_t now = 1000;
  int matchesEnded = 0;
  int ticksWithVectorsOut = 0;
  for (int t = 0; t < kTicksPerLineUp; ++t) {
    for (size_t k = 0; k < std::size(keys); ++k) {
      if (chance(rng) < keys[k].second) down[k] = !down[k];
      if (down[k]) {
        host.press(keys[k].first);
      } else {
        host.release(keys[k].first);
      }
    }
    Point cursor = game.panelCentre();
    if (chance(rng) < 0.03) {
      cursor.x += flick(rng);
      cursor.y += flick(rng) / 4;
    } else {
      cursor.x += static_cast<int32_t>(std::lround(wiggle(rng)));
      cursor.y += static_cast<int32_t>(std::lround(wiggle(rng) / 3));
    }
    host.moveCursor(cursor);

    // In a network match the peer mirrors us a couple of units away.
    if (c.lineUp == LineUp::NetworkClient || c.lineUp == LineUp::NetworkServer) {
      StatePacket peer = w.statePacket;
      peer.pose.worldX = 2 - w.player.x;
      peer.pose.worldY = -w.player.y;
      peer.pose.worldZ = -w.player.z;
      peer.pose.yaw = static_cast<float>(w.cameraYaw / 57 + 3.14);
      peer.senderHealth = 100;
      w.remotePlayer()->remoteState = encodeState(peer);
    }

    // The volley timer's events come between ticks, about every five seconds here.
    if (t % 167 == 166) game.form->Timer2Timer();
    game.tick(now += 30 + jitter(rng));
    // The recording audio port keeps every call it sees; the game's own memory is what counts.
    game.audio.calls.clear();
    game.audio.plays.clear();
    if (w.statePacket.leftSegmentCount + w.statePacket.rightSegmentCount > 0) ++ticksWithVectorsOut;

    if (!allFinite(w)) {
      for (const auto& [name, value] : numbers(w))
        ASSERT_TRUE(std::isfinite(value)) << name << " = " << value << " after tick " << t;
    }
    if (t == kSettleTicks) settledKiB = residentKiB();
    ASSERT_LT(w.leftVectorLength, 32.9) << t;
    ASSERT_LT(w.rightVectorLength, 32.9) << t;

    if (!host.timerEnabled(TimerId::Timer1)) {
      ++matchesEnded;
      game.form->Panel1Click();
    }
  }
  // The random play did use the vectors.
  EXPECT_GT(ticksWithVectorsOut, kTicksPerLineUp / 10);
  RecordProperty("matchesEnded", matchesEnded);
  const long grownKiB = residentKiB() - settledKiB;
  RecordProperty("residentGrowthKiB", static_cast<int>(grownKiB));
  if (kMemoryIsMeaningful) {
    EXPECT_LT(grownKiB, kAllowedGrowthKiB) << "from " << settledKiB << " KiB after settling";
  }
}

INSTANTIATE_TEST_SUITE_P(LineUps, Soak,
                         ::testing::Values(SoakCase{"Duel", LineUp::Duel, 1},
                                           SoakCase{"DuelWithFiveUnits", LineUp::DuelWithFiveUnits,
                                                    2},
                                           SoakCase{"Rival", LineUp::Rival, 3},
                                           SoakCase{"NetworkClient", LineUp::NetworkClient, 4},
                                           SoakCase{"NetworkServer", LineUp::NetworkServer, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
