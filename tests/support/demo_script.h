// Input a player might give, tick by tick, for matches that are recorded as demos: walking,
// jumping, leaning, rolling, crouching, both vectors out and swung, the fist, and a mouse that
// never rests. Everything reaches the game through its doors (the host, the clocks, the click).
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/demo.h"
#include "app/rules_state.h"
#include "support/game_fixture.h"

namespace kestrane {

// Demo files written into memory, as the game writes them into its folder: each one's bytes as
// they are written, and once kept, with its header.
struct KeptDemos {
  std::vector<std::vector<uint8_t>> files;
  std::vector<DemoHeader> headers;

  class Output : public DemoOutput {
   public:
    Output(KeptDemos& kept, const DemoHeader& header) : kept_(kept), header_(header) {}
    bool write(const uint8_t* data, size_t size) override {
      bytes.insert(bytes.end(), data, data + size);
      return true;
    }
    std::shared_ptr<const DemoSource> keep() override {
      kept_.files.push_back(bytes);
      kept_.headers.push_back(header_);
      return std::make_shared<MemoryDemoSource>(bytes);
    }
    std::vector<uint8_t> bytes;

   private:
    KeptDemos& kept_;
    DemoHeader header_;
  };

  DemoSink sink() {
    return [this](const DemoHeader& header) { return std::make_unique<Output>(*this, header); };
  }
};

// A file of about `fileBytes` that claims as much as a demo file may: the header and start state
// of `real` (a demo of this build), then chunks of the largest size a chunk may have, each full of
// ticks and packed as small as zlib packs them, the last one ending the demo.
inline std::vector<uint8_t> hostileDemo(const std::vector<uint8_t>& real, size_t fileBytes) {
  auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<uint32_t>(b[at + 3]) << 24;
  };
  auto put = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The header: magic, format, version text, time, line-up, arena, look, seed, checksum.
  const size_t stateAt = 8 + 2 + 1 + real.at(10) + 8 + 16 + 8 + 1 + 4 + 4;
  const size_t eventsAt = stateAt + 12 + u32(real, stateAt + 4);
  std::vector<uint8_t> file(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(eventsAt));
  auto chunk = [&](const std::vector<uint8_t>& raw) {
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    const size_t head = file.size();
    put(file, static_cast<uint32_t>(raw.size()));
    put(file, static_cast<uint32_t>(packedSize));
    uLong crc = crc32(0, file.data() + head, 8);
    put(file, static_cast<uint32_t>(crc32(crc, packed.data(), static_cast<uInt>(packedSize))));
    file.insert(file.end(), packed.begin(),
                packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
  };
  std::vector<uint8_t> ticks(kMaxDemoChunkBytes, static_cast<uint8_t>(DemoEventKind::Tick));
  uint32_t count = 0;
  while (file.size() + 600 < fileBytes) {
    chunk(ticks);
    count += kMaxDemoChunkBytes;
  }
  ticks.resize(kMaxDemoChunkBytes - 6);
  count += static_cast<uint32_t>(ticks.size());
  ticks.push_back(static_cast<uint8_t>(DemoEventKind::End));
  uint32_t v = count;
  for (; v >= 0x80; v >>= 7) ticks.push_back(static_cast<uint8_t>(v | 0x80));
  ticks.push_back(static_cast<uint8_t>(v));
  chunk(ticks);
  return file;
}

// Sets the keys and the pointer of tick `t` (counted from 0) on `game`'s host.
inline void scriptDemoInput(TestGame& game, int t) {
  ScriptedHost& h = game.host;
  h.releaseAll();
  auto between = [t](int from, int to) { return t >= from && t < to; };
  const int phase = t % 240;
  if (between(0, 200) && phase < 60) h.press(Key::W);
  if (phase >= 40 && phase < 90) h.press(Key::D);
  if (phase >= 100 && phase < 120) h.press(Key::S);
  if (phase >= 120 && phase < 130) h.press(Key::A);
  if (phase == 30 || phase == 170) h.press(Key::Space);
  if (phase >= 60 && phase < 160) h.press(Key::LeftCtrl);
  if (phase >= 80 && phase < 140) h.press(Key::RightButton);
  if (phase >= 95 && phase < 105) h.press(Key::LeftButton);
  if (phase == 180) {
    h.press(Key::LeftShift);
    h.press(Key::Q);
  }
  if (phase >= 200 && phase < 210) h.press(Key::E);
  if (phase >= 215 && phase < 225) h.press(Key::Z);
  const Point c = game.panelCentre();
  const double a = t * 0.37;
  h.moveCursor({c.x + static_cast<int32_t>(std::lround(std::sin(a) * 23)),
                c.y + static_cast<int32_t>(std::lround(std::cos(a * 0.7) * 9))});
}

// The host clock of tick `t`: 30 ms apart, now and then a millisecond late, as a real timer is.
inline uint32_t demoScriptClock(int t) {
  return 7000u + static_cast<uint32_t>(t) * 30u + (t % 7 == 3 ? 1u : 0u);
}

// Starts the line-up `lineUp` picks (a menu button) with a click, and plays up to `ticks` ticks
// of scripted input with the volley clock firing now and then (or never: no shot ends the match
// then), `beforeTick` (when given) called with each tick's number first; leaves the match with
// Esc if it is still running. The rules' state hash after every tick goes into `hashes`.
inline void playScriptedMatch(TestGame& game, void (TForm1::*lineUp)(), int ticks,
                              std::vector<uint64_t>& hashes, bool volleys = true,
                              const std::function<void(int)>& beforeTick = nullptr) {
  if (lineUp) (game.form.get()->*lineUp)();
  // The click lands away from the centre, as a player's does.
  const Point c = game.panelCentre();
  game.host.moveCursor({c.x + 41, c.y - 17});
  game.form->Panel1Click();
  for (int t = 0; t < ticks && game.world.matchRunning; ++t) {
    if (volleys && t % 23 == 11) game.form->Timer2Timer();
    if (beforeTick) beforeTick(t);
    scriptDemoInput(game, t);
    game.tick(demoScriptClock(t));
    hashes.push_back(rulesStateHash(game.world));
  }
  if (game.world.matchRunning) game.form->leaveMatch();
}

// Plays `demo` on `game` to its end; the rules' state hash after each tick goes into `hashes`.
// `beforeStep` (when given) is called with the step's number before each step of the frame clock.
// Returns the problem the playback ended with (empty for none).
inline std::string playDemoToEnd(TestGame& game, const Demo& demo, std::vector<uint64_t>& hashes,
                                 bool boxes = true,
                                 const std::function<void(uint32_t)>& beforeStep = nullptr) {
  std::string problem = "the playback did not start";
  game.form->demos().afterTick = [&] { hashes.push_back(rulesStateHash(game.world)); };
  game.form->demos().onEnded = [&](const std::string& p) { problem = p; };
  std::string error;
  if (!game.form->demos().play(demo, boxes, error)) return "refused: " + error;
  problem = "the playback did not end";
  // A guard against a playback that never ends: a demo holds fewer ticks than this, even with
  // a jump back that plays some of them twice.
  for (uint32_t k = 0; k < 2 * (demo.ticks + 10) && game.form->demos().playing(); ++k) {
    if (beforeStep) beforeStep(k);
    game.form->Timer1Timer();
  }
  game.form->demos().afterTick = nullptr;
  game.form->demos().onEnded = nullptr;
  return problem;
}

}  // namespace kestrane
