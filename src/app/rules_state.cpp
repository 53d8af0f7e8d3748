#include "app/rules_state.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "app/options.h"
#include "base/world.h"
#include "net/net_play.h"
#include "net/state_packet.h"

namespace kestrane {

namespace {

// Bits of the slot table that hold a body, and what each one is.
enum class BodyKind : uint8_t { None, Plain, Rival, Subject, Remote };

BodyKind kindOf(const tunit* unit) {
  if (!unit) return BodyKind::None;
  if (dynamic_cast<const tveyrin*>(unit)) return BodyKind::Rival;
  if (dynamic_cast<const tsubject*>(unit)) return BodyKind::Subject;
  if (dynamic_cast<const tnetplayer*>(unit)) return BodyKind::Remote;
  return BodyKind::Plain;
}

// Every field below is the rules' state. When one of these records gains a field, its size
// changes and the build stops here: add the field to forEachField (and to the state table test,
// tests/app/rules_state_test.cpp) if the rules read or write it, then set the new size. Sizes as
// laid out on 64-bit Linux with the GNU C++ library, which both of our compilers use.
#if defined(__LP64__) && defined(__GLIBCXX__)
static_assert(sizeof(World) == 5336, "a field was added to World: is it the rules' state?");
static_assert(sizeof(PlayerPose) == 20, "a field was added to PlayerPose");
static_assert(sizeof(tunit) == 1944, "a field was added to tunit");
static_assert(sizeof(tveyrin) == 11480, "a field was added to tveyrin");
static_assert(sizeof(tsubject) == 1952, "a field was added to tsubject");
static_assert(sizeof(tnetplayer) == 3448, "a field was added to tnetplayer");
static_assert(sizeof(tanimodel) == 1768, "a field was added to tanimodel");
static_assert(sizeof(StatePacket) == 796, "a field was added to StatePacket");
#endif

// Calls `f` on every field of the rules' state, in one fixed order. Each field is a number, a
// truth value or an array of plain numbers with no padding between them, so its bytes are its
// value.
template <typename Unit, typename F>
void forEachUnitField(Unit& u, F& f) {
  f(u.health);
  f(u.x);
  f(u.y);
  f(u.z);
  f(u.facing);
  f(u.knockBack);
  f(u.knockDir);
  f(u.nextBullet);
  f(u.bulletAim);
  f(u.bulletTravel);
  f(u.firePause);
  if (u.ownModel) f(u.ownModel->frameTick);
  if (auto* rival = dynamic_cast<tveyrin*>(&u)) {
    f(rival->walkSpeed);
    f(rival->walkHeading);
    f(rival->jumpTimer);
    f(rival->attackVector);
    f(rival->vectorTrail);
    f(rival->segmentPull);
    f(rival->segmentRoot);
    f(rival->vectorLength);
  } else if (auto* subject = dynamic_cast<tsubject*>(&u)) {
    f(subject->held);
  } else if (auto* remote = dynamic_cast<tnetplayer*>(&u)) {
    f(remote->remoteState);
    f(remote->peerAliveThisMatch);
    f(remote->peerBeatenThisMatch);
    f(remote->peerHeardThisMatch);
    f(remote->peerHeardSinceTick);
    f(remote->peerLastHeardMs);
    f(remote->peerConnectionClosed);
    f(remote->answersHeld);
  }
}

template <typename F>
void forEachField(World& w, F& f) {
  f(w.matchRunning);
  f(w.gameMode);
  f(w.extraUnitCount);
  f(w.playerHealth);
  f(w.rivalHealth);
  f(w.player.x);
  f(w.player.y);
  f(w.player.z);
  f(w.player.flipAngle);
  f(w.player.rollAngle);
  f(w.cameraYaw);
  f(w.cameraPitch);
  f(w.mouseDx);
  f(w.mouseDy);
  f(w.jumpTicks);
  f(w.vectorPower);
  f(w.rollDir);
  f(w.flipDir);
  f(w.leftVectorLength);
  f(w.rightVectorLength);
  f(w.leftVectorBoost);
  f(w.rightVectorBoost);
  f(w.fistReach);
  f(w.punchActive);
  f(w.punchLanded);
  f(w.cursorPos.x);
  f(w.cursorPos.y);
  f(w.mouseSensitivity);
  f(w.invertLook);
  f(w.viewMatrix);
  f(w.gunmanPos);
  f(w.gunmanHeading);
  f(w.gunmanSpeed);
  f(w.gunmanFacing);
  f(w.gunmanKnockTicks);
  f(w.gunmanKnockAngle);
  f(w.gunmanNextBullet);
  f(w.gunmanBulletAims);
  f(w.gunmanBulletTravel);
  f(w.gunmanAnim.frameTick);
  f(w.unitIndex);
  f(w.statePacket);
  uint32_t seed = w.random.seed();
  f(seed);
  w.random.setSeed(seed);
  for (auto& slot : w.units)
    if (slot) forEachUnitField(*slot, f);
}

// The body table's shape: one kind per slot.
std::vector<uint8_t> bodyKinds(const World& w) {
  std::vector<uint8_t> kinds;
  for (const auto& slot : w.units) kinds.push_back(static_cast<uint8_t>(kindOf(slot.get())));
  return kinds;
}

// 64-bit FNV-1a over whole words, a byte at a time for the tail.
struct Hasher {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    constexpr uint64_t kPrime = 0x100000001b3ull;
    while (size >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * kPrime;
      h ^= h >> 29;
      p += 8;
      size -= 8;
    }
    while (size-- > 0) h = (h ^ *p++) * kPrime;
  }
  template <typename T>
  void operator()(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&value, sizeof value);
  }
};

struct Writer {
  std::vector<uint8_t>& out;
  template <typename T>
  void operator()(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
  }
};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool ok = true;
  template <typename T>
  void operator()(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!ok || size - at < sizeof value) {
      ok = false;
      return;
    }
    if constexpr (std::is_same_v<T, bool>) {
      // Any byte but 0 and 1 would not be a truth value at all.
      if (data[at] > 1) {
        ok = false;
        return;
      }
      value = data[at] != 0;
    } else {
      std::memcpy(&value, data + at, sizeof value);
    }
    at += sizeof value;
  }
};

// Every number of the state within what a match reaches, with room to spare: finite and far from
// where arithmetic on it would overflow. A count the rules step by one each tick stays far below
// kLargestCount in any match (2^30 ticks are over a year); nothing the rules keep grows past
// kLargestMagnitude. Clocks and the random sequence wrap by design and may hold any value.
struct WithinReach {
  static constexpr int32_t kLargestCount = 1 << 30;
  static constexpr double kLargestMagnitude = 1e9;
  bool ok = true;
  void operator()(float v) { (*this)(static_cast<double>(v)); }
  void operator()(double v) { ok = ok && std::isfinite(v) && std::fabs(v) <= kLargestMagnitude; }
  void operator()(int32_t v) { ok = ok && v >= -kLargestCount && v <= kLargestCount; }
  void operator()(uint32_t) {}
  void operator()(uint8_t) {}
  void operator()(bool) {}
  void operator()(const Point& p) {
    (*this)(p.x);
    (*this)(p.y);
  }
  void operator()(const Vector3& v) {
    for (float c : {v.x, v.y, v.z}) (*this)(c);
  }
  void operator()(const Matrix& m) {
    for (int k = 0; k < 16; ++k) (*this)(m.at(k / 4, k % 4));
  }
  void operator()(const tveyrin::SegmentRoot& r) {
    for (float c : {r.x, r.y, r.z, r.unused1, r.unused2, r.unused3}) (*this)(c);
  }
  void operator()(const SegmentEntry& e) {
    for (float c : {e.x, e.y, e.z}) (*this)(c);
  }
  void operator()(const StatePacket& p) {
    (*this)(p.senderHealth);
    (*this)(p.leftSegments);
    (*this)(p.rightSegments);
    const StatePose& pose = p.pose;
    for (float c : {pose.worldX, pose.worldY, pose.worldZ, pose.flipAngle, pose.yaw, pose.rollAngle,
                    p.mouseDx, p.mouseDy, p.leftBoost, p.rightBoost})
      (*this)(c);
    auto count = [](int32_t n) { return n >= 0 && n <= kStateSegments; };
    ok = ok && count(p.leftSegmentCount) && count(p.rightSegmentCount);
  }
  template <typename T, size_t N>
  void operator()(const std::array<T, N>& values) {
    for (const T& v : values) (*this)(v);
  }
};

// A block the remote player holds came whole from a correct sender, perhaps with a ping written
// over its first bytes (or is the zeroed one from before the first).
bool couldHaveBeenReceived(StateBlock block) {
  if (std::memcmp(block.data(), kPingText, kPingSize) == 0)
    std::fill_n(block.begin(), kPingSize, 0);
  return blockCouldBeSent(block) && blockIsFinite(block);
}

// The ranges the rules index with, loop over or count in, that no tick of theirs ever leaves.
bool withinRulesRanges(World& w, std::string& error) {
  auto fail = [&](const char* what) {
    error = std::string("its start state has ") + what + " out of range";
    return false;
  };
  if (!isGameMode(w.gameMode)) return fail("the line-up");
  if (w.extraUnitCount < 0 || w.extraUnitCount > kRivalSlot - 1) return fail("the gunmen");
  for (int32_t k = 1; k <= w.extraUnitCount; ++k)
    if (!w.units[k]) return fail("the gunmen");
  if (!w.units[kRivalSlot] || !w.units[kSubjectSlot] || !w.units[kRemoteSlot])
    return fail("the bodies");
  if (w.unitIndex < 0 || w.unitIndex >= static_cast<int32_t>(w.units.size()))
    return fail("the body index");
  auto shotSlot = [](int32_t n) { return n >= 1 && n <= kShotSlots + 1; };
  if (!shotSlot(w.gunmanNextBullet)) return fail("a shot slot");
  for (auto& slot : w.units)
    if (slot && !shotSlot(slot->nextBullet)) return fail("a shot slot");
  // A vector's length is its segment count, and every segment is drawn and tested each tick.
  constexpr double kLongestVector = 1000;
  for (double length : {w.leftVectorLength, w.rightVectorLength})
    if (!(std::fabs(length) <= kLongestVector)) return fail("a vector's length");
  // Healths only ever fall from the full health a match starts with.
  bool healthsWhole = w.playerHealth <= kFullHealth && w.rivalHealth <= kFullHealth;
  for (auto& slot : w.units)
    if (slot && !(slot->health <= kFullHealth)) healthsWhole = false;
  if (!healthsWhole) return fail("a health");
  if (!(w.mouseSensitivity >= kMinMouseSensitivity && w.mouseSensitivity <= kMaxMouseSensitivity))
    return fail("the look's sensitivity");
  if (!couldHaveBeenReceived(w.remotePlayer()->remoteState)) return fail("the opponent's block");
  WithinReach reach;
  forEachField(w, reach);
  if (!reach.ok) return fail("a number");
  return true;
}

}  // namespace

uint64_t rulesStateHash(const World& w) {
  Hasher hasher;
  const std::vector<uint8_t> kinds = bodyKinds(w);
  hasher.bytes(kinds.data(), kinds.size());
  // Visiting only reads (the seed is put back as it was).
  forEachField(const_cast<World&>(w), hasher);
  return hasher.h;
}

void saveRulesState(const World& w, std::vector<uint8_t>& out) {
  const std::vector<uint8_t> kinds = bodyKinds(w);
  out.insert(out.end(), kinds.begin(), kinds.end());
  Writer writer{out};
  forEachField(const_cast<World&>(w), writer);
}

bool loadRulesState(World& w, const uint8_t* data, size_t size, std::string& error) {
  const std::vector<uint8_t> kinds = bodyKinds(w);
  if (size < kinds.size() || std::memcmp(data, kinds.data(), kinds.size()) != 0) {
    error = "its bodies are not this game's";
    return false;
  }
  // Read into the world, then put everything back if the state turns out unsound.
  std::vector<uint8_t> before;
  saveRulesState(w, before);
  Reader reader{data, size, kinds.size()};
  forEachField(w, reader);
  bool sound = reader.ok && reader.at == size;
  if (!sound) error = "its start state is cut short or too long";
  if (sound) sound = withinRulesRanges(w, error);
  if (!sound) {
    Reader undo{before.data(), before.size(), kinds.size()};
    forEachField(w, undo);
  }
  return sound;
}

}  // namespace kestrane
