// The rival in whole matches: started from the menu, beaten, and met again in the next match.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/hits.h"
#include "game/unit.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// A tick count that is never a multiple of 20, so that she keeps her heading.
uint32_t offTick(int n) {
  return 30 * static_cast<uint32_t>(n) + 1;
}

class RivalMatch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.started); }

  void startMatch() {
    game.form->Button2Click();
    game.form->Panel1Click();
    ASSERT_TRUE(game.host.timerEnabled(TimerId::Timer1));
  }
  // The tip of the player's boosted right vector lands on her, as his vector pass would do at
  // the end of a tick, after her own update.
  void strikeHer() {
    World& w = game.world;
    w.rightVectorBoost = 1;
    w.rightVectorLength = 15.2;
    w.mouseDx = 0;
    const float healthBefore = rival().health;
    hitUnitWithSegment(w, rival(), matrixTranslation(rival().x, rival().y, rival().z), 15);
    ASSERT_FLOAT_EQ(rival().health, healthBefore - 10);
    w.rightVectorBoost = 0;
  }
  tveyrin& rival() { return *game.world.rival(); }

  TestGame game;
};

TEST_F(RivalMatch, AtStartUpHerVectorsAreEmptyAndHerTrailAtTheCentre) {
  const tveyrin& r = rival();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(r.vectorLength[k], 0) << k;
    for (int i = 1; i <= 25; ++i) {
      EXPECT_EQ(r.vectorTrail[k][i]._41, 0);
      EXPECT_EQ(r.vectorTrail[k][i]._43, 0);
    }
  }
  EXPECT_EQ(r.jumpTimer, 0);
  EXPECT_GE(r.attackVector, 1);
  EXPECT_LE(r.attackVector, 4);
  EXPECT_EQ(r.health, 100);
  EXPECT_EQ(r.y, kUnitRestHeight);
  EXPECT_EQ(r.z, 10);
}

TEST_F(RivalMatch, HerDefeatEndsTheMatchWithItsMessageOneTickAfterTheFatalHit) {
  startMatch();
  EXPECT_EQ(game.host.caption(Component::label2), "ILVI");
  for (int n = 1; n <= 5; ++n) game.tick(offTick(n));
  rival().health = 10;
  game.tick(offTick(6));
  strikeHer();  // 10 - 10: beaten at the end of this tick
  EXPECT_TRUE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_TRUE(game.host.boxes.empty());

  const float x = rival().x, z = rival().z;
  game.tick(offTick(7));
  ASSERT_EQ(game.host.boxes.size(), 1u);
  EXPECT_EQ(game.host.boxes[0].text, ":)");
  EXPECT_EQ(game.host.boxes[0].caption, "вы победили");
  EXPECT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  // The counter was written before her update: it still shows her last living health.
  EXPECT_EQ(game.host.caption(Component::edit2), "10");
  EXPECT_EQ(game.world.rivalHealth, 0);
  // She lies where she fell; the hit's knock-back is left for the next match.
  EXPECT_EQ(rival().x, x);
  EXPECT_EQ(rival().z, z);
  EXPECT_EQ(rival().knockBack, 4.0);
}

// Her box opens in the middle of her update: the frame clock is off and the menu still hidden
// while it is open; the menu is up once it closes, and her fallen body is drawn after that.
TEST_F(RivalMatch, HerBoxOpensAfterTheClockStopsAndBeforeTheMenuAndHerFallenBody) {
  startMatch();
  game.tick(offTick(1));
  rival().health = 0;
  game.device->clearRecords();
  bool opened = false, clockOn = true, menuUp = true;
  size_t drawsBefore = 0;
  game.host.onMessageBox = [&] {
    opened = true;
    clockOn = game.host.timerEnabled(TimerId::Timer1);
    menuUp = game.host.visible(Component::Panel3);
    drawsBefore = game.device->draws.size();
  };
  game.tick(offTick(2));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(clockOn);
  EXPECT_FALSE(menuUp);
  EXPECT_TRUE(game.host.visible(Component::Panel3));
  EXPECT_FALSE(game.host.timerEnabled(TimerId::Timer1));
  EXPECT_GT(game.device->draws.size(), drawsBefore);
  EXPECT_GE(drawsBefore, 1u);  // the arena was drawn before her update
}

TEST_F(RivalMatch, KnockBackJumpLengthsAndTrailCarryIntoTheNextMatch) {
  startMatch();
  for (int n = 1; n <= 3; ++n) game.tick(offTick(n));
  tveyrin& r = rival();
  r.health = 10;
  r.jumpTimer = 55;
  r.walkHeading = std::numbers::pi / 2;  // her walk moves x only
  r.vectorLength = {0, 1.4f, 2.6f, 0.2f, 3.0f};
  r.vectorTrail[3][20]._41 = 17;
  const int32_t attack = r.attackVector;
  strikeHer();
  r.knockDir = 0;  // the glide moves z only
  game.tick(offTick(4));
  ASSERT_FALSE(game.host.timerEnabled(TimerId::Timer1));

  game.form->Panel1Click();
  // Placement resets her health, place, growth count and start-up delay...
  EXPECT_EQ(r.health, 100);
  EXPECT_EQ(r.y, kUnitRestHeight);
  EXPECT_EQ(r.z, 10);
  EXPECT_GE(r.x, 2.0f);
  EXPECT_LE(r.x, 4.9f);
  EXPECT_EQ(r.nextBullet, 1);
  EXPECT_GE(r.firePause, 100);
  EXPECT_LE(r.firePause, 129);
  // ...and nothing else.
  EXPECT_EQ(r.knockBack, 4.0);
  EXPECT_EQ(r.jumpTimer, 55);
  EXPECT_EQ(r.attackVector, attack);
  EXPECT_EQ(r.vectorLength[2], 2.6f);
  EXPECT_EQ(r.vectorTrail[3][20]._41, 17);
  EXPECT_EQ(r.walkHeading, std::numbers::pi / 2);

  // The old glide runs first: 10/9, then 10. The jump goes on from the placement height: five
  // rising frames from -0.1, then the first falling frame puts her on the ground.
  const float expectedDz[] = {10.0f / 9, 10, 0, 0, 0, 0};
  const float expectedY[] = {-0.05f, 0, 0.05f, 0.1f, 0.15f, 0.3f};
  for (int n = 0; n < 6; ++n) {
    const float z = r.z;
    game.tick(offTick(10 + n));
    EXPECT_NEAR(r.z - z, expectedDz[n], 1e-4) << n;
    EXPECT_NEAR(r.y, expectedY[n], 1e-5) << n;
  }
  // Her vectors were drawn from the first frame with their old lengths, and did not grow.
  EXPECT_EQ(r.vectorLength[2], 2.6f);
}

TEST_F(RivalMatch, APlayerStandingStillLosesHealthWithinFortySeconds) {
  startMatch();
  const int kTicksIn40s = 40000 / 30;
  int n = 1;
  for (; n <= kTicksIn40s && game.world.playerHealth == 100; ++n) {
    game.tick(30 * static_cast<uint32_t>(n));
    ASSERT_TRUE(std::isfinite(rival().x) && std::isfinite(rival().z)) << n;
  }
  EXPECT_LT(game.world.playerHealth, 100);
  EXPECT_LE(n, kTicksIn40s);
  EXPECT_EQ(game.host.caption(Component::edit1),
            std::to_string(static_cast<int>(game.world.playerHealth)));
}

}  // namespace
}  // namespace kestrane
