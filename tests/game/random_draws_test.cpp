// How many numbers each kind of tick takes from the game's one generator, and which draw lands
// where. Every later draw of a match depends on these counts, so they are held here case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/world.h"
#include "game/duel_gunman.h"
#include "game/gunman.h"
#include "game/hits.h"
#include "game/rival.h"
#include "game/unit.h"
#include "game/vectors.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// How many draws lead from one state of the generator to another (-1: none up to 1000).
int drawsBetween(Random from, const Random& to) {
  for (int n = 0; n <= 1000; ++n) {
    if (from.seed() == to.seed()) return n;
    from.randomInt(1);
  }
  return -1;
}

// The generator as it stood before the tick, replayed draw by draw.
class Replay {
 public:
  explicit Replay(const Random& start) : random_(start) {}
  // Skips `n` draws.
  Replay& skip(int n) {
    for (int k = 0; k < n; ++k) random_.randomInt(1);
    return *this;
  }
  int32_t next(int32_t n) { return random_.randomInt(n); }
  double scatter() { return (next(40) - 20) / 57.0; }

 private:
  Random random_;
};

// A started game with the player's eye at the world origin looking along +z, no plain unit in
// play and every body out of the way; a case moves in what it needs.
class Scene {
 public:
  Scene() : w(game.world) {
    w.viewMatrix = matrixIdentity();
    w.player = {};
    w.mouseDx = w.mouseDy = 0;
    w.extraUnitCount = 0;
    w.gameMode = kModeServer;
    w.gunmanPos = {100, 0, 100};
    for (int k = 1; k <= 6; ++k) {
      w.units[k]->x = 50.0f + k;
      w.units[k]->z = 50;
    }
    w.subject()->x = -50;
    w.subject()->z = -50;
    w.rival()->x = 60;
    w.rival()->z = -60;
    game.host.setTick(1001);
  }
  tunit& unit() { return *w.units[1]; }
  // A plain unit ahead and to the right, where the bearing from the player is atan(3 / 5).
  tunit& unitAhead() {
    tunit& u = unit();
    u.health = 20;
    u.x = 3;
    u.y = -0.1f;
    u.z = 5;
    return u;
  }

  TestGame game;
  World& w;
};

// A plain unit's slot `k` aimed at the eye so that it hits on this tick's flight.
void aimSlotAtTheEye(World& w, tunit& u, int k) {
  const double d = std::hypot(u.x, 0.3, u.z);  // muzzle to the eye at the origin
  u.bulletAim[k] = matrixIdentity();
  u.bulletAim[k]._41 = u.bulletAim[k]._42 = u.bulletAim[k]._43 = 0;
  u.bulletTravel[k] = d - 0.6;
  w.playerHealth = 100;
}

// A plain unit 20 units away, firing or not, on a firing tick.
tunit& distantUnit(Scene& s, int firePause, int nextBullet) {
  tunit& u = s.unit();
  u.health = 20;
  u.x = 12;
  u.y = -0.1f;
  u.z = 16;
  u.firePause = firePause;
  u.nextBullet = nextBullet;
  s.game.host.setTick(5000);
  return u;
}

// The aim a shot fired from an unmoved view takes with the three jitter draws given.
Vector3 jitteredEye(Replay& r) {
  Matrix m = matrixIdentity();
  m._41 = static_cast<float>(m._41 + (r.next(100) - 50) / 400.0);
  m._42 = static_cast<float>(m._42 + (r.next(100) - 50) / 400.0);
  m._43 = static_cast<float>(m._43 + (r.next(100) - 50) / 400.0);
  return matrixInverse(m).translation();
}

void expectAim(const Matrix& aim, const Vector3& expected) {
  EXPECT_FLOAT_EQ(aim._41, expected.x);
  EXPECT_FLOAT_EQ(aim._42, expected.y);
  EXPECT_FLOAT_EQ(aim._43, expected.z);
}

// Stands the duel gunman at segment `i` of the right vector as it lies this tick and returns how
// many of the vector's segments touch him there.
int gunmanAtRightSegment(World& w, int i) {
  const double y = 0.6 - (15.0 - i) * (15.0 - i) / 400.0;
  w.viewMatrix = matrixTranslation(0, static_cast<float>(0.3 + y), 0);
  w.gunmanPos = {100, 0, 100};
  const float health = w.rivalHealth;
  const Random random = w.random;
  updatePlayerVectors(w);  // out of reach: only records where the segments are
  w.rivalHealth = health;
  w.random = random;
  const SegmentEntry tip = w.statePacket.rightSegments[i];
  w.gunmanPos = {tip.x, 0, tip.z};
  int touching = 0;
  for (int k = 1; k <= w.statePacket.rightSegmentCount; ++k) {
    const SegmentEntry p = w.statePacket.rightSegments[k];
    touching += std::hypot(p.x - tip.x, p.y + 0.3, p.z - tip.z) < 0.5;
  }
  return touching;
}

struct DrawCase {
  const char* name;
  // Sets the scene up; its own draws are not counted.
  std::function<void(Scene&)> setUp;
  // The tick (or the call) whose draws are counted.
  std::function<void(Scene&)> run;
  int draws;
  // Checks where the draws went, given the generator as it was before the run.
  std::function<void(Scene&, Replay)> check;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << c.name;
}

class RandomDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomDraws, TakesItsNumbersInItsOrder) {
  const DrawCase& c = GetParam();
  Scene s;
  ASSERT_TRUE(s.game.started);
  if (c.setUp) c.setUp(s);
  const Random before = s.w.random;
  c.run(s);
  EXPECT_EQ(drawsBetween(before, s.w.random), c.draws);
  if (c.check) c.check(s, Replay(before));
}

// A subject standing ahead and to the right, where a segment at (3.1, 0, 5) touches it.
tsubject& subjectAhead(World& w) {
  tsubject& t = *w.subject();
  t.health = 10;
  t.x = 3;
  t.y = 0;
  t.z = 5;
  t.knockBack = 0;
  t.held = false;
  return t;
}

const double kBearingAhead = std::atan(0.6);

const DrawCase kCases[] = {
    // --- A plain unit's tick ---
    {"PlainUnitNotFiring", [](Scene& s) { aimSlotAtTheEye(s.w, distantUnit(s, 50, 3), 7); },
     [](Scene& s) { updateGunmanUnit(s.w, s.unit()); },
     25,  // one damage per slot, fired or not
     [](Scene& s, Replay r) {
       EXPECT_EQ(s.unit().nextBullet, 3);
       EXPECT_FLOAT_EQ(s.w.playerHealth, 100 - (r.skip(6).next(5) + 3) / 5.0f);
     }},
    {"PlainUnitFiring", [](Scene& s) { aimSlotAtTheEye(s.w, distantUnit(s, 1, 3), 7); },
     [](Scene& s) { updateGunmanUnit(s.w, s.unit()); },
     28,  // the aim's three jitters, then the 25 damages
     [](Scene& s, Replay r) {
       EXPECT_EQ(s.unit().nextBullet, 4);
       expectAim(s.unit().bulletAim[3], jitteredEye(r));
       EXPECT_FLOAT_EQ(s.w.playerHealth, 100 - (r.skip(6).next(5) + 3) / 5.0f);
     }},
    {"PlainUnitWrapping",
     [](Scene& s) { aimSlotAtTheEye(s.w, distantUnit(s, 0, kShotSlots + 1), 7); },
     [](Scene& s) { updateGunmanUnit(s.w, s.unit()); },
     29,  // the jitters, the new pause, then the damages
     [](Scene& s, Replay r) {
       EXPECT_EQ(s.unit().nextBullet, 2);
       expectAim(s.unit().bulletAim[1], jitteredEye(r));
       EXPECT_EQ(s.unit().firePause, 100 + r.next(40));
       EXPECT_FLOAT_EQ(s.w.playerHealth, 100 - (r.skip(6).next(5) + 3) / 5.0f);
     }},
    {"PlainUnitDead", [](Scene& s) { distantUnit(s, 0, 3).health = 0; },
     [](Scene& s) { updateGunmanUnit(s.w, s.unit()); }, 0, nullptr},

    // --- The duel gunman ---
    {"DuelGunmanVolley",
     [](Scene& s) {
       s.game.form->Button1Click();
       s.game.form->Panel1Click();
       s.w.viewMatrix = matrixIdentity();
       s.w.gunmanNextBullet = 4;
     },
     [](Scene& s) { fireGunmanVolley(s.w); }, 3,
     [](Scene& s, Replay r) { expectAim(s.w.gunmanBulletAims[4], jitteredEye(r)); }},
    {"DuelGunmanShots", nullptr, [](Scene& s) { flyGunmanBullets(s.w); }, 25, nullptr},
    {"DuelGunmanReAims",
     [](Scene& s) {
       s.w.gunmanPos = {3, 0, 5};
       s.w.gunmanNextBullet = 1;
       s.game.host.setTick(2000);
     },
     [](Scene& s) { moveDuelGunman(s.w); }, 1,
     [](Scene& s, Replay r) { EXPECT_DOUBLE_EQ(s.w.gunmanHeading, kBearingAhead + r.scatter()); }},
    {"DuelGunmanReAimsWithoutABearing",
     [](Scene& s) {
       s.w.gunmanPos = {3, 0, 0};
       s.game.host.setTick(2000);
     },
     [](Scene& s) { moveDuelGunman(s.w); }, 0, nullptr},
    {"DuelGunmanBetweenReAims",
     [](Scene& s) {
       s.w.gunmanPos = {3, 0, 5};
       s.game.host.setTick(2001);
     },
     [](Scene& s) { moveDuelGunman(s.w); }, 0, nullptr},

    // --- The player's vectors on a plain unit ---
    {"UnitContact", [](Scene& s) { s.w.mouseDx = 30; },
     [](Scene& s) { hitUnitWithSegment(s.w, s.unitAhead(), matrixTranslation(3.1f, -0.1f, 5), 1); },
     1,
     [](Scene& s, Replay r) {
       EXPECT_FLOAT_EQ(s.unit().knockDir, static_cast<float>(kBearingAhead + 1.57 + r.scatter()));
     }},
    {"UnitContactThenStrike",
     [](Scene& s) {
       s.w.mouseDx = 30;
       s.w.rightVectorBoost = 1;
       s.w.rightVectorLength = 15.2;
     },
     [](Scene& s) {
       hitUnitWithSegment(s.w, s.unitAhead(), matrixTranslation(3.1f, -0.1f, 5), 15);
     },
     2,  // the contact's scatter, then the strike's, which sets the direction
     [](Scene& s, Replay r) {
       EXPECT_FLOAT_EQ(s.unit().knockDir, static_cast<float>(kBearingAhead + r.skip(1).scatter()));
       EXPECT_FLOAT_EQ(s.unit().health, 20 - 2 - 10);
     }},
    {"UnitContactWithoutABearing",
     [](Scene& s) {
       s.w.mouseDx = 30;
       s.w.rightVectorBoost = 1;
       s.w.rightVectorLength = 15.2;
       s.unitAhead().z = 0;  // level with the player
     },
     [](Scene& s) { hitUnitWithSegment(s.w, s.unit(), matrixTranslation(3.1f, -0.1f, 0), 15); }, 0,
     [](Scene& s, Replay) { EXPECT_FLOAT_EQ(s.unit().health, 8); }},
    {"UnitOutOfReach", [](Scene& s) { s.w.mouseDx = 30; },
     [](Scene& s) { hitUnitWithSegment(s.w, s.unitAhead(), matrixTranslation(3.5f, -0.1f, 5), 1); },
     0, nullptr},

    // --- The player's vectors on the subject ---
    {"SubjectStrike",
     [](Scene& s) {
       subjectAhead(s.w);
       s.w.rightVectorBoost = 1;
       s.w.rightVectorLength = 15.2;
       s.w.leftVectorLength = 10;
     },
     [](Scene& s) {
       hitSubjectWithSegment(s.w, *s.w.subject(), matrixTranslation(3.1f, 0, 5), 15);
     },
     1,
     [](Scene& s, Replay r) {
       EXPECT_FLOAT_EQ(s.w.subject()->knockDir, static_cast<float>(kBearingAhead + r.scatter()));
       EXPECT_FLOAT_EQ(s.w.subject()->health, 7);
     }},
    {"SubjectThrow",
     [](Scene& s) {
       subjectAhead(s.w).held = true;
       s.w.leftVectorBoost = 1;
       s.w.leftVectorLength = 29.6;
     },
     [](Scene& s) {
       hitSubjectWithSegment(s.w, *s.w.subject(), matrixTranslation(6, 0.5f, 10), 30);
     },
     0, [](Scene& s, Replay) { EXPECT_FALSE(s.w.subject()->held); }},

    // --- The player's vectors on the duel gunman: one scatter per swiping segment that
    // touches, and one for the tip's strike ---
    {"DuelGunmanSwipe",
     [](Scene& s) {
       s.w.gameMode = kModeGunman;
       s.w.mouseDx = -30;
       s.w.rightVectorLength = 20;
       ASSERT_EQ(gunmanAtRightSegment(s.w, 10), 5);
     },
     [](Scene& s) { updatePlayerVectors(s.w); }, 5,
     [](Scene& s, Replay r) {
       const Vector3 g = s.w.gunmanPos;
       EXPECT_DOUBLE_EQ(s.w.gunmanKnockAngle,
                        std::atan(static_cast<double>(g.x) / g.z) - 1.57 + r.skip(4).scatter());
     }},
    {"DuelGunmanSwipeThenTipStrike",
     [](Scene& s) {
       s.w.gameMode = kModeGunman;
       s.w.mouseDx = -30;
       s.w.rightVectorBoost = 1;
       s.w.rightVectorLength = 15.2;
       ASSERT_EQ(gunmanAtRightSegment(s.w, 15), 3);
     },
     [](Scene& s) { updatePlayerVectors(s.w); }, 4,
     [](Scene& s, Replay r) {
       // The tip is the last segment: its strike's scatter is the last draw and sets the angle.
       const Vector3 g = s.w.gunmanPos;
       EXPECT_DOUBLE_EQ(s.w.gunmanKnockAngle,
                        std::atan(static_cast<double>(g.x) / g.z) + r.skip(3).scatter());
     }},
    {"DuelGunmanSlowTipStrike",
     [](Scene& s) {
       s.w.gameMode = kModeGunman;
       s.w.mouseDx = 2;
       s.w.rightVectorBoost = 1;
       s.w.rightVectorLength = 15.2;
       gunmanAtRightSegment(s.w, 15);
     },
     [](Scene& s) { updatePlayerVectors(s.w); }, 1, nullptr},
    {"DuelGunmanSlowTouch",
     [](Scene& s) {
       s.w.gameMode = kModeGunman;
       s.w.mouseDx = 2;
       s.w.rightVectorLength = 20;
       gunmanAtRightSegment(s.w, 10);
     },
     [](Scene& s) { updatePlayerVectors(s.w); }, 0, nullptr},
    {"DuelGunmanSwipeWithoutABearing",
     [](Scene& s) {
       s.w.gameMode = kModeGunman;
       s.w.mouseDx = -30;
       s.w.rightVectorBoost = 1;
       s.w.rightVectorLength = 15.2;
       gunmanAtRightSegment(s.w, 15);
       s.w.player.z = -s.w.gunmanPos.z;  // the player steps level with him
     },
     [](Scene& s) { updatePlayerVectors(s.w); }, 0,
     [](Scene& s, Replay) { EXPECT_NEAR(s.w.rivalHealth, 100 - 3 * 2 - 10, 1e-4); }},

    // --- The player struck ---
    {"RivalStrike", [](Scene& s) { s.w.playerHealth = 50; },
     [](Scene& s) { rivalHitsPlayer(s.w, *s.w.rival(), 2); },
     2,  // the next attack vector, then the damage
     [](Scene& s, Replay r) {
       EXPECT_EQ(s.w.rival()->attackVector, 1 + r.next(4));
       EXPECT_EQ(s.w.playerHealth, 50.0f - static_cast<float>(3 + r.next(5)));
     }},
    {"BulletHit", nullptr, [](Scene& s) { shotHitsPlayer(s.w, 5); }, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Ticks, RandomDraws, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
