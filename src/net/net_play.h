// Network play: the socket ports, and the sending and receiving of state blocks.
// (Skeleton: the network code defines the ports and the connection handling.)
#pragma once

namespace kestrane {

struct World;

class ClientSocketPort {
 public:
  virtual ~ClientSocketPort() = default;
};

class ServerSocketPort {
 public:
  virtual ~ServerSocketPort() = default;
};

// The client's send after every frame: fills the pose and health and writes the whole block.
void sendClientState(World& w);

}  // namespace kestrane
