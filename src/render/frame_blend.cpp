#include "render/frame_blend.h"

#include <cmath>
#include <map>
#include <tuple>

#include "base/numeric.h"

namespace kestrane {

namespace {

using Rows = double[3][3];

struct Quaternion {
  double w = 1, x = 0, y = 0, z = 0;
};

Quaternion quaternionOf(const Rows& m) {
  Quaternion q;
  const double trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    const double s = std::sqrt(trace + 1) * 2;
    q = {0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
    q = {(m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
  } else if (m[1][1] > m[2][2]) {
    const double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
    q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s};
  } else {
    const double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
    q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s};
  }
  return q;
}

void rowsOf(const Quaternion& q, Rows& m) {
  const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  m[0][0] = 1 - 2 * (yy + zz);
  m[0][1] = 2 * (xy - wz);
  m[0][2] = 2 * (xz + wy);
  m[1][0] = 2 * (xy + wz);
  m[1][1] = 1 - 2 * (xx + zz);
  m[1][2] = 2 * (yz - wx);
  m[2][0] = 2 * (xz - wy);
  m[2][1] = 2 * (yz + wx);
  m[2][2] = 1 - 2 * (xx + yy);
}

// The shorter way round from a to b.
Quaternion slerp(Quaternion a, const Quaternion& b, double t) {
  double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (dot < 0) {
    a = {-a.w, -a.x, -a.y, -a.z};
    dot = -dot;
  }
  double wa = 1 - t, wb = t;
  // Nearly the same turn: a straight blend is as good and has no division by a tiny sine.
  if (dot < 0.9995) {
    const double angle = std::acos(dot);
    wa = std::sin((1 - t) * angle) / std::sin(angle);
    wb = std::sin(t * angle) / std::sin(angle);
  }
  Quaternion q{wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// An affine transform taken apart: a scale along each of the model's axes, then a turn, then a
// place. Fails for what is not such a transform (a mirror, a shear, a projection).
struct Pose {
  double scale[3];
  Quaternion turn;
  double place[3];
};

std::optional<Pose> poseOf(const Matrix& m) {
  if (m._14 != 0 || m._24 != 0 || m._34 != 0 || m._44 != 1) return std::nullopt;
  Pose pose;
  Rows r;
  for (int i = 0; i < 3; ++i) {
    const double len = std::sqrt(double(m.at(i, 0)) * m.at(i, 0) + double(m.at(i, 1)) * m.at(i, 1) +
                                 double(m.at(i, 2)) * m.at(i, 2));
    if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
    pose.scale[i] = len;
    for (int j = 0; j < 3; ++j) r[i][j] = m.at(i, j) / len;
    pose.place[i] = m.at(3, i);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      const double dot = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
      if (std::abs(dot - (i == j ? 1 : 0)) > 1e-3) return std::nullopt;
    }
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  if (det <= 0) return std::nullopt;
  pose.turn = quaternionOf(r);
  return pose;
}

Matrix matrixOf(const Pose& pose) {
  Rows r;
  rowsOf(pose.turn, r);
  Matrix m = matrixIdentity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.at(i, j) = static_cast<float>(pose.scale[i] * r[i][j]);
    m.at(3, i) = static_cast<float>(pose.place[i]);
  }
  return m;
}

// Farther in a tick than anything moves, or turned more than 150 degrees: a thing put somewhere
// new (a match starting, a body placed again), not moving, and shown where it now is.
constexpr double kFarthestStep = 3.0;
constexpr double kWidestTurnCos = 0.2588;  // the cosine of half the widest turn, 150 degrees

// Turn and place between the two, the newer's scale.
std::optional<Matrix> blendedTransform(const Matrix& older, const Matrix& newer, double t) {
  std::optional<Pose> a = poseOf(older), b = poseOf(newer);
  if (!a || !b) return std::nullopt;
  const double step =
      std::hypot(b->place[0] - a->place[0], b->place[1] - a->place[1], b->place[2] - a->place[2]);
  const Quaternion& p = a->turn;
  const Quaternion& q = b->turn;
  const double cosHalf = std::abs(p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z);
  if (step > kFarthestStep || cosHalf < kWidestTurnCos) return std::nullopt;
  Pose pose = *b;
  pose.turn = slerp(a->turn, b->turn, t);
  for (int i = 0; i < 3; ++i) pose.place[i] = a->place[i] + (b->place[i] - a->place[i]) * t;
  return matrixOf(pose);
}

// A view blended by where the eye is, not by the view's own translation row, which turns with the
// view: the eye goes straight from one place to the other.
std::optional<Matrix> blendedView(const Matrix& older, const Matrix& newer, double t) {
  const Matrix a = matrixInverse(older), b = matrixInverse(newer);
  const std::optional<Matrix> eye = blendedTransform(a, b, t);
  if (!eye) return std::nullopt;
  return matrixInverse(*eye);
}

// The frame's view: the last one it sets.
std::optional<Matrix> viewOf(const RecordedFrame& frame) {
  std::optional<Matrix> view;
  for (const RecordedFrame::Command& c : frame.commands)
    if (const auto* t = std::get_if<RecordedFrame::SetTransform>(&c))
      if (t->state == TransformState::View) view = t->m;
  return view;
}

bool named(const DrawnThing& thing) {
  return thing.owner != nullptr || thing.model != nullptr;
}

// A thing and its place among the draws of the same thing in its frame.
using ThingKey = std::tuple<const void*, const void*, int32_t, bool, int>;

template <typename Visit>
void forEachNamedWorld(const RecordedFrame& frame, Visit visit) {
  std::map<ThingKey, int> seen;
  for (size_t i = 0; i < frame.commands.size(); ++i) {
    const auto* t = std::get_if<RecordedFrame::SetTransform>(&frame.commands[i]);
    if (!t || t->state != TransformState::World || !named(t->thing)) continue;
    const DrawnThing& d = t->thing;
    ThingKey key{d.owner, d.model, d.part, d.carried, 0};
    std::get<4>(key) = seen[key]++;
    visit(i, key, *t);
  }
}

}  // namespace

std::optional<int32_t> parseFramePace(const std::string& text) {
  for (int32_t pace : kChoosableFramePaces)
    if (text == framePaceText(pace)) return pace;
  return std::nullopt;
}

std::string framePaceText(int32_t pace) {
  return pace == kScreenFramePace ? "screen" : std::to_string(pace);
}

Matrix turnedView(const Matrix& view, const CameraLook& look, double yawDegrees,
                  double pitchDegrees) {
  // The look builds its view as place, yaw, pitch, tilt. More yaw turns the world about the
  // vertical before the rest; more pitch comes between the pitch and the tilt.
  Matrix turn = view;
  turn._41 = turn._42 = turn._43 = 0;
  const Matrix back = matrixInverse(turn);
  turn = matrixMultiply(matrixRotationY(static_cast<float>(-yawDegrees / kDegreesPerRadian)), turn);
  if (look.pitchShown && pitchDegrees != 0) {
    const Matrix pitch = matrixMultiply(
        matrixMultiply(matrixRotationZ(-look.tiltRadians),
                       matrixRotationX(static_cast<float>(-pitchDegrees / kDegreesPerRadian))),
        matrixRotationZ(look.tiltRadians));
    turn = matrixMultiply(turn, pitch);
  }
  // Turned back and turned anew, the eye stays where it was.
  return matrixMultiply(matrixMultiply(view, back), turn);
}

RecordedFrame blendFrames(const RecordedFrame& older, const RecordedFrame& newer, double share,
                          const std::optional<LookTurn>& turn) {
  const bool turned = turn && (turn->yawDegrees != 0 || turn->pitchDegrees != 0);
  RecordedFrame out = newer;
  if (share >= 1 && !turned) return out;
  share = share < 0 ? 0 : share > 1 ? 1 : share;

  const std::optional<Matrix> olderView = viewOf(older), newerView = viewOf(newer);
  std::optional<Matrix> view;
  if (olderView && newerView) {
    Matrix from = *olderView;
    // A live look is the newer frame's on both sides: only the rest of the turn (a somersault,
    // a lean) and the eye's place are blended.
    if (turn && older.look && newer.look) {
      const bool pitches = older.look->pitchShown && newer.look->pitchShown;
      from = turnedView(from, *older.look, newer.look->yawDegrees - older.look->yawDegrees,
                        pitches ? newer.look->pitchDegrees - older.look->pitchDegrees : 0);
    }
    view = blendedView(from, *newerView, share);
    if (!view) view = newerView;
  } else {
    view = newerView;
  }
  if (turned && view && newer.look)
    view = turnedView(*view, *newer.look, turn->yawDegrees, turn->pitchDegrees);

  std::map<ThingKey, Matrix> before;
  forEachNamedWorld(older, [&](size_t, const ThingKey& key, const RecordedFrame::SetTransform& t) {
    // What the camera carries is blended as the camera saw it.
    before[key] = t.thing.carried && olderView ? matrixMultiply(t.m, *olderView) : t.m;
  });
  const Matrix viewBack = view ? matrixInverse(*view) : matrixIdentity();
  forEachNamedWorld(newer,
                    [&](size_t i, const ThingKey& key, const RecordedFrame::SetTransform& t) {
                      auto& target = std::get<RecordedFrame::SetTransform>(out.commands[i]);
                      const bool carried = t.thing.carried && newerView && olderView;
                      const Matrix now = carried ? matrixMultiply(t.m, *newerView) : t.m;
                      const auto match = before.find(key);
                      std::optional<Matrix> blended;
                      if (match != before.end())
                        blended = blendedTransform(match->second, now, share);
                      if (carried)
                        target.m = matrixMultiply(blended.value_or(now), viewBack);
                      else if (blended)
                        target.m = *blended;
                    });
  if (view)
    for (RecordedFrame::Command& c : out.commands)
      if (auto* t = std::get_if<RecordedFrame::SetTransform>(&c))
        if (t->state == TransformState::View) t->m = *view;
  return out;
}

}  // namespace kestrane
