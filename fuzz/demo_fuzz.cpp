// Any bytes as a demo file, or as the two parts its chunks hold: the events and the rules' start
// state. The first byte chooses: a file begins with the magic's 'K'; 'E' is followed by events,
// 'S' by a start state. A file that opens is read to its End (or to where it stops reading as a
// demo) and played on a game started on the test ports, as far as the rules follow it. A start
// state is taken whole into that game, or the game is left as it was; one taken is played from:
// the click that starts a match, and some ticks of input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_file.h"
#include "app/form.h"
#include "app/rules_state.h"
#include "base/world.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace {

using namespace kestrane;

// Ticks a playback or a match runs at most per input: enough for every door of the rules.
constexpr uint32_t kMostTicks = 200;

// The game, started once as the game starts (with no asset files, so no model is drawn), and
// the rules' state it started with, put back after every input.
struct FuzzGame {
  FuzzGame() {
    form = std::make_unique<TForm1>(w, host, host, [this](int32_t, int32_t) {
      auto d = std::make_unique<RecordingDevice>();
      device = d.get();
      return d;
    });
    w.audio = &audio;
    if (!form->FormCreate()) std::abort();
    saveRulesState(w, start);
  }
  // What the ports kept of the last input is let go, and the rules' state put back.
  void reset() {
    if (form->demos().playing()) form->demos().stop();
    if (w.matchRunning) form->leaveMatch();
    std::string error;
    if (!loadRulesState(w, start.data(), start.size(), error)) std::abort();
    device->clearRecords();
    audio.clearRecords();
    host.boxes.clear();
    host.warps.clear();
  }
  // Some ticks of a match, with the keys, the pointer and the volley clock going.
  void playSomeTicks() {
    for (uint32_t t = 0; t < kMostTicks / 4 && w.matchRunning; ++t) {
      host.releaseAll();
      for (Key k : {Key::W, Key::D, Key::Space, Key::LeftButton, Key::RightButton, Key::Q})
        if ((t + static_cast<uint32_t>(k)) % 5 == 0) host.press(k);
      host.moveCursor({400 + static_cast<int32_t>(t % 7) * 9, 300 - static_cast<int32_t>(t % 3)});
      host.setTick(1000 + 30 * t);
      if (t % 11 == 5) form->Timer2Timer();
      form->Timer1Timer();
    }
  }

  RecordingAudioBackend audio;
  World w;
  ScriptedHost host{1024, 768};
  RecordingDevice* device = nullptr;
  std::unique_ptr<TForm1> form;
  std::vector<uint8_t> start;
};

FuzzGame& game() {
  static FuzzGame g;
  return g;
}

// Reads the events of a demo that opened to their End, and plays it.
void readAndPlay(const std::optional<Demo>& demo, const std::string& error) {
  if (!demo) {
    if (error.empty()) std::abort();
    return;
  }
  DemoEventStream events(*demo);
  DemoEvent event;
  std::string problem;
  while (events.next(event, problem))
    if (event.kind == DemoEventKind::End) break;
  if (event.kind != DemoEventKind::End && problem.empty()) std::abort();

  FuzzGame& g = game();
  std::string refused;
  if (g.form->demos().play(*demo, false, refused)) {
    for (uint32_t t = 0; t < kMostTicks && g.form->demos().playing(); ++t) g.form->Timer1Timer();
  } else if (refused.empty()) {
    std::abort();
  }
  g.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string error;
  if (data[0] == 'E') {
    DemoHeader header;
    header.arena = {640, 480};
    const std::vector<uint8_t> events(data + 1, data + size);
    if (events.empty()) return 0;
    const std::vector<uint8_t> file = writeDemo(header, {0}, events);
    readAndPlay(readDemo(file.data(), file.size(), error), error);
  } else if (data[0] == 'S') {
    FuzzGame& g = game();
    World& w = g.w;
    const uint64_t before = rulesStateHash(w);
    if (!loadRulesState(w, data + 1, size - 1, error)) {
      if (error.empty() || rulesStateHash(w) != before) std::abort();
      return 0;
    }
    // Taken whole: saving it again gives the same bytes.
    std::vector<uint8_t> again;
    saveRulesState(w, again);
    if (again != std::vector<uint8_t>(data + 1, data + size)) std::abort();
    // A demo plays from a state taken at the click, between matches.
    if (!w.matchRunning) {
      g.form->Panel1Click();
      g.playSomeTicks();
    }
    g.reset();
  } else {
    readAndPlay(readDemo(data, size, error), error);
  }
  return 0;
}
