// Two games in a network duel on the in-memory network, each playing the demo script at its own
// pace, nothing drawn and no sound kept: hours of game time hold no more memory than a minute
// (what each side wrote is let go as it goes).
#pragma once

#include "support/demo_script.h"
#include "support/memory_sockets.h"

namespace kestrane {

struct ScriptedDuel {
  // Both sides record into their sinks (none: not recorded); the client connects, and both click.
  ScriptedDuel(const DemoSink& serverSink, const DemoSink& clientSink) {
    for (TestGame* g : {&server, &client}) {
      g->device->recording = false;
      g->audio.recording = false;
    }
    if (serverSink) server.form->demos().recordInto(serverSink, nullptr);
    if (clientSink) client.form->demos().recordInto(clientSink, nullptr);
    server.form->Button9Click();
    client.host.setCaption(Component::Edit3, "server");
    client.form->Button8Click();
    net.pump();
    server.form->Panel1Click();
    client.form->Panel1Click();
  }

  // Tick `t` (counted from 0) on both sides; with keepHashes, the rules' state hash of each side
  // as its tick left it.
  void tick(int t) {
    scriptDemoInput(client, t);
    client.tick(demoScriptClock(t));
    if (keepHashes) clientHashes.push_back(rulesStateHash(client.world));
    net.pump();
    scriptDemoInput(server, t + 57);
    server.tick(demoScriptClock(t) + 13);
    if (keepHashes) serverHashes.push_back(rulesStateHash(server.world));
    net.pump();
    clientSockets.client.end.sent.clear();
    for (auto& c : serverSockets.server.connections) c->end.sent.clear();
  }

  // Esc on each side whose match still runs.
  void leave() {
    for (TestGame* g : {&server, &client})
      if (g->world.matchRunning) g->form->leaveMatch();
  }

  bool keepHashes = false;
  std::vector<uint64_t> serverHashes, clientHashes;
  MemoryNetwork net;
  TestGame server, client;
  MemorySockets serverSockets{net, *server.form, "server"};
  MemorySockets clientSockets{net, *client.form, "client"};
};

}  // namespace kestrane
