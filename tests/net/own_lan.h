// A network namespace of the test's own, with a veth pair as its LAN (10.213.0.1 and 10.213.0.2,
// broadcast 10.213.0.255), for real broadcasts that never reach the machine's network. The
// calling thread (and every process it starts from then on) lives in it; it goes when the test's
// process ends.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace kestrane {

// False where it cannot be made (not root, no veth).
inline bool makeOwnLan() {
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) return false;
  return std::system(
             "ip link set lo up && "
             "ip link add kst-lan0 type veth peer name kst-lan1 && "
             "ip addr add 10.213.0.1/24 brd + dev kst-lan0 && "
             "ip addr add 10.213.0.2/24 brd + dev kst-lan1 && "
             "ip link set kst-lan0 up && ip link set kst-lan1 up") == 0;
}

}  // namespace kestrane
