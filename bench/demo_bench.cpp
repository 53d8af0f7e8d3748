// How large a demo grows: a minute of "мясо" and a minute of network duel (both sides' files,
// the larger counted), played with the demo tests' scripted input (a mouse that never rests,
// the vectors out four ticks in ten). Prints `demo_bytes_per_min_meat` and
// `demo_bytes_per_min_duel`.
#include <cstdio>

#include "support/demo_script.h"
#include "support/game_fixture.h"
#include "support/memory_sockets.h"

namespace kestrane {
namespace {

constexpr int kMinuteTicks = 2000;  // 60 s of 30 ms ticks

struct Kept {
  KeptDemos demos;
  void into(TForm1& form) { form.recordMatchesInto(demos.sink(), nullptr); }
  size_t size() const { return demos.files.empty() ? 0 : demos.files.back().size(); }
};

int run() {
  {
    TestGame game;
    if (!game.started) return 1;
    Kept kept;
    kept.into(*game.form);
    // Kept alive for the whole minute: the ticks' answers, with the gunmen's shots missing.
    game.form->Button3Click();
    const Point c = game.panelCentre();
    game.host.moveCursor(c);
    game.form->Panel1Click();
    for (int t = 0; t < kMinuteTicks && game.world.matchRunning; ++t) {
      if (t % 23 == 11) game.form->Timer2Timer();
      scriptDemoInput(game, t);
      game.tick(demoScriptClock(t));
    }
    if (game.world.matchRunning) game.form->leaveMatch();
    std::printf("demo_bytes_per_min_meat: %zu\n", kept.size());
  }
  {
    MemoryNetwork net;
    TestGame server, client;
    MemorySockets serverSockets(net, *server.form, "server");
    MemorySockets clientSockets(net, *client.form, "client");
    Kept serverKept, clientKept;
    serverKept.into(*server.form);
    clientKept.into(*client.form);
    server.form->Button9Click();
    client.host.setCaption(Component::Edit3, "server");
    client.form->Button8Click();
    net.pump();
    server.form->Panel1Click();
    client.form->Panel1Click();
    for (int t = 0; t < kMinuteTicks; ++t) {
      scriptDemoInput(client, t);
      client.tick(demoScriptClock(t));
      net.pump();
      scriptDemoInput(server, t + 57);
      server.tick(demoScriptClock(t) + 13);
      net.pump();
    }
    for (TestGame* g : {&server, &client})
      if (g->world.matchRunning) g->form->leaveMatch();
    std::printf("demo_bytes_per_min_duel: %zu\n",
                std::max(serverKept.size(), clientKept.size()));
  }
  return 0;
}

}  // namespace
}  // namespace kestrane

int main() {
  return kestrane::run();
}
