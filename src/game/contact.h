// What a vector's segment does when it touches a body: the contact, the swipe, the strike at
// the tip, the knock it gives and the slap it makes. The player's vectors, the hit reactions of
// the bodies they touch and the peer's vectors all play by these rules.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrane {

struct World;
struct StatePacket;

// A segment touches a body whose centre lies nearer than this.
inline constexpr float kContactDistance = 0.5f;
// A tip strike costs this much health.
inline constexpr double kTipStrikeDamage = 10;
// The glide a contact or a strike starts.
inline constexpr double kKnockBack = 4.0;

bool touches(float px, float py, float pz, float bx, float by, float bz,
             float within = kContactDistance);

// A fast sideways swing of the mouse cuts with every touching segment; the faster, the deeper.
bool isSwipe(float mouseDx);
// `health` less the cut of a swing of `mouseDx`, when the swing is a swipe.
void takeSwipe(float& health, float mouseDx);

// Knocked away from the player, sideways with the player's own swing and scattered: one draw,
// none when the player has no bearing on (x, z), which then keeps its direction.
std::optional<double> contactKnockDirection(World& w, float x, float z, float swingMouseDx);
// A strike knocks straight away from the player, scattered: one draw, none without a bearing.
std::optional<double> strikeKnockDirection(World& w, float x, float z);

void playSlap(World& w);

// The tip of a vector strikes: the boosted vector's last segment, while the vector is between
// lengths of 10 and 29 (extending or retracting). Only the left vector reaching out past 29
// works on the subject.
enum class StrikeWindow { Extending, ReachingOut };
struct VectorTip {
  double boost = 0;
  int32_t segment = 0;  // the tip's number
  double length = 0;    // what the window is judged on
};
// A vector of the player's own, judged on its exact length.
VectorTip playerTip(double boost, double length);
VectorTip playerLeftTip(const World& w);
VectorTip playerRightTip(const World& w);
// The peer's vectors arrive as segment counts alone, and are judged on those.
VectorTip peerLeftTip(const StatePacket& peer);
VectorTip peerRightTip(const StatePacket& peer);
bool tipStrikes(const VectorTip& tip, int32_t i, StrikeWindow window = StrikeWindow::Extending);
// Either vector's tip strikes with segment i, whichever vector the segment belongs to.
bool eitherTipStrikes(const VectorTip& left, const VectorTip& right, int32_t i);

// A tip strike on one of the player's foes: the slap and the damage. Returns the direction it
// knocks the body in (see strikeKnockDirection).
std::optional<double> strikeFoe(World& w, float& health, float x, float z);

}  // namespace kestrane
