// The rules' state as a demo saves it: every field the rules read or write changes its hash and
// comes back when a saved state is put back, so a playback gives the world back as it was and a
// replay that drifts in any of them is caught. (rules_state.cpp stops the build when one of the
// records gains a field; this table is where the new field is then added too.)
#include "app/rules_state.h"

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace kestrane {
namespace {

struct Field {
  std::string name;
  std::function<void(World&)> change;
};

// Every field, each changed to another value a match could hold.
std::vector<Field> everyField() {
  std::vector<Field> fields = {
      {"matchRunning", [](World& w) { w.matchRunning = !w.matchRunning; }},
      {"gameMode", [](World& w) { w.gameMode = kModeRival; }},
      {"extraUnitCount", [](World& w) { w.extraUnitCount = 2; }},
      {"playerHealth", [](World& w) { w.playerHealth = 42; }},
      {"rivalHealth", [](World& w) { w.rivalHealth = 17; }},
      {"player.x", [](World& w) { w.player.x = 3; }},
      {"player.y", [](World& w) { w.player.y = -1; }},
      {"player.z", [](World& w) { w.player.z = 4; }},
      {"player.flipAngle", [](World& w) { w.player.flipAngle = 30; }},
      {"player.rollAngle", [](World& w) { w.player.rollAngle = -30; }},
      {"cameraYaw", [](World& w) { w.cameraYaw = 1.5f; }},
      {"cameraPitch", [](World& w) { w.cameraPitch = 0.25f; }},
      {"mouseDx", [](World& w) { w.mouseDx = 7; }},
      {"mouseDy", [](World& w) { w.mouseDy = -7; }},
      {"jumpTicks", [](World& w) { w.jumpTicks = 12; }},
      {"vectorPower", [](World& w) { w.vectorPower = 2; }},
      {"rollDir", [](World& w) { w.rollDir = 1; }},
      {"flipDir", [](World& w) { w.flipDir = -1; }},
      {"leftVectorLength", [](World& w) { w.leftVectorLength = 9; }},
      {"rightVectorLength", [](World& w) { w.rightVectorLength = 11; }},
      {"leftVectorBoost", [](World& w) { w.leftVectorBoost = 1; }},
      {"rightVectorBoost", [](World& w) { w.rightVectorBoost = 1; }},
      {"fistReach", [](World& w) { w.fistReach = 0.5; }},
      {"punchActive", [](World& w) { w.punchActive = 1; }},
      {"punchLanded", [](World& w) { w.punchLanded = 1; }},
      {"cursorPos",
       [](World& w) {
         w.cursorPos = Point{300, 200};
       }},
      {"mouseSensitivity", [](World& w) { w.mouseSensitivity = 2.5; }},
      {"invertLook", [](World& w) { w.invertLook = !w.invertLook; }},
      {"viewMatrix", [](World& w) { w.viewMatrix._43 = 8; }},
      {"gunmanPos", [](World& w) { w.gunmanPos.z = -3; }},
      {"gunmanHeading", [](World& w) { w.gunmanHeading = 1; }},
      {"gunmanSpeed", [](World& w) { w.gunmanSpeed = 0.3f; }},
      {"gunmanFacing", [](World& w) { w.gunmanFacing = 2; }},
      {"gunmanKnockTicks", [](World& w) { w.gunmanKnockTicks = 3; }},
      {"gunmanKnockAngle", [](World& w) { w.gunmanKnockAngle = 0.7; }},
      {"gunmanNextBullet", [](World& w) { w.gunmanNextBullet = 5; }},
      {"gunmanBulletAims", [](World& w) { w.gunmanBulletAims[7]._41 = 2; }},
      {"gunmanBulletTravel", [](World& w) { w.gunmanBulletTravel[25] = 12; }},
      {"gunmanAnim.frameTick", [](World& w) { w.gunmanAnim.frameTick = 4; }},
      {"unitIndex", [](World& w) { w.unitIndex = 3; }},
      {"statePacket", [](World& w) { w.statePacket.rightSegmentCount = 4; }},
      {"random", [](World& w) { w.random.setSeed(w.random.seed() + 1); }},
      // The rival's own.
      {"rival.walkSpeed", [](World& w) { w.rival()->walkSpeed = 0.2; }},
      {"rival.walkHeading", [](World& w) { w.rival()->walkHeading = 1.2; }},
      {"rival.jumpTimer", [](World& w) { w.rival()->jumpTimer = 5; }},
      {"rival.attackVector", [](World& w) { w.rival()->attackVector = 3; }},
      {"rival.vectorTrail", [](World& w) { w.rival()->vectorTrail[4][25]._42 = 1; }},
      {"rival.segmentPull", [](World& w) { w.rival()->segmentPull[2][3] = 0.5; }},
      {"rival.segmentRoot", [](World& w) { w.rival()->segmentRoot[1].y = 2; }},
      {"rival.vectorLength", [](World& w) { w.rival()->vectorLength[4] = 6; }},
      {"subject.held", [](World& w) { w.subject()->held = !w.subject()->held; }},
      // The remote player's block, and whether the peer is still in the match.
      {"remote.remoteState", [](World& w) { w.remotePlayer()->remoteState[20] = 1; }},
      {"remote.peerAliveThisMatch", [](World& w) { w.remotePlayer()->peerAliveThisMatch = true; }},
      {"remote.peerBeatenThisMatch",
       [](World& w) { w.remotePlayer()->peerBeatenThisMatch = true; }},
      {"remote.peerHeardThisMatch", [](World& w) { w.remotePlayer()->peerHeardThisMatch = true; }},
      {"remote.peerHeardSinceTick", [](World& w) { w.remotePlayer()->peerHeardSinceTick = true; }},
      {"remote.peerLastHeardMs", [](World& w) { w.remotePlayer()->peerLastHeardMs = 123456; }},
      {"remote.peerConnectionClosed",
       [](World& w) { w.remotePlayer()->peerConnectionClosed = true; }},
      {"remote.answersHeld", [](World& w) { w.remotePlayer()->answersHeld = true; }},
  };
  // Every body's own record: a gunman clone, the rival, the subject and the remote player.
  for (int32_t slot : {1, kRivalSlot, kSubjectSlot, kRemoteSlot}) {
    const std::string body = "units[" + std::to_string(slot) + "].";
    auto add = [&](const char* field, std::function<void(tunit&)> change) {
      fields.push_back({body + field, [slot, change](World& w) { change(*w.units[slot]); }});
    };
    add("health", [](tunit& u) { u.health = 3; });
    add("x", [](tunit& u) { u.x = 2.75f; });
    add("y", [](tunit& u) { u.y = -2; });
    add("z", [](tunit& u) { u.z = 5; });
    add("facing", [](tunit& u) { u.facing = 1; });
    add("knockBack", [](tunit& u) { u.knockBack = 0.4; });
    add("knockDir", [](tunit& u) { u.knockDir = 0.9f; });
    add("nextBullet", [](tunit& u) { u.nextBullet = 9; });
    add("bulletAim", [](tunit& u) { u.bulletAim[3]._42 = 6; });
    add("bulletTravel", [](tunit& u) { u.bulletTravel[3] = 6; });
    add("firePause", [](tunit& u) { u.firePause = 20; });
    if (slot != 1) add("ownModel.frameTick", [](tunit& u) { u.ownModel->frameTick = 2; });
  }
  return fields;
}

TEST(RulesState, EveryFieldIsInTheHashAndComesBackWithTheSavedState) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  std::vector<uint8_t> start;
  saveRulesState(w, start);
  const uint64_t startHash = rulesStateHash(w);
  std::string error;
  for (const Field& field : everyField()) {
    SCOPED_TRACE(field.name);
    field.change(w);
    const uint64_t changedHash = rulesStateHash(w);
    EXPECT_NE(changedHash, startHash);
    std::vector<uint8_t> changed;
    saveRulesState(w, changed);
    EXPECT_NE(changed, start);
    // Put back, the world is as it was; the changed state taken again brings the change.
    ASSERT_TRUE(loadRulesState(w, start.data(), start.size(), error)) << error;
    EXPECT_EQ(rulesStateHash(w), startHash);
    ASSERT_TRUE(loadRulesState(w, changed.data(), changed.size(), error)) << error;
    EXPECT_EQ(rulesStateHash(w), changedHash);
    ASSERT_TRUE(loadRulesState(w, start.data(), start.size(), error)) << error;
  }
}

}  // namespace
}  // namespace kestrane
