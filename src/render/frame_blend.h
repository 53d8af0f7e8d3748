// Pictures between two ticks. The tick records a frame 33 times a second; a display that shows
// more pictures than that gets, for each of them, the last two frames blended at its own time:
// the camera's place and turn, and every named thing's place and turn between where the two
// frames had it. Things only the newer frame has (a shot just fired) are drawn where it has
// them, and everything else (meshes, animation steps, states) is the newer frame's own. The look
// can be carried on past the newer frame by the pointer's motion since, so that the view answers
// the mouse at the display's pace.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "render/frame_recorder.h"

namespace kestrane {

// How many pictures a second the player asks for. At the tick's own pace each tick is drawn once,
// as it comes, and nothing is blended; the others blend, and are never more than the screen
// shows.
constexpr int32_t kTickFramePace = 33;
constexpr int32_t kScreenFramePace = 0;
constexpr int32_t kChoosableFramePaces[] = {kTickFramePace, 60, 120, kScreenFramePace};
// "33", "60", "120" or "screen"; nothing for anything else.
std::optional<int32_t> parseFramePace(const std::string& text);
std::string framePaceText(int32_t pace);

// When the picture after one drawn at `now` is due, that one having been due at `due`: a period
// later, on the screen's beat, so that a picture held back for a tick or drawn late is made up by
// the next one coming sooner, and the pictures keep the screen's rate, never more. Two periods
// or more behind (there was nothing new to show for a while), the beat starts afresh from now.
inline std::chrono::steady_clock::time_point nextPictureDue(
    std::chrono::steady_clock::time_point due, std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::duration period) {
  return now - due < 2 * period ? due + period : now + period;
}

// The view `view`, turned by the look as `look` describes it, further by `yawDegrees` and
// `pitchDegrees` (of the look's own degrees): the same view the look would have built with its
// yaw and pitch that much larger.
Matrix turnedView(const Matrix& view, const CameraLook& look, double yawDegrees,
                  double pitchDegrees);

// The picture at `share` of the way from `older` (0) to `newer` (1), as a frame to replay. With
// `turn`, the look is live: the view is turned as the newer frame's look plus `turn`, and the
// look's part of the camera's turn is not blended (the older frame is seen with the newer look),
// so that the view is as fresh as the pointer. At 1 with no turn, it is `newer` exactly.
RecordedFrame blendFrames(const RecordedFrame& older, const RecordedFrame& newer, double share,
                          const std::optional<LookTurn>& turn = std::nullopt);

}  // namespace kestrane
