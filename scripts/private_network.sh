#!/usr/bin/env bash
# Runs a command in a private network namespace of its own with loopback alone, so that the games
# the tests and benchmarks host (the duel on TCP 13666, LAN announcements on UDP 13667) never
# reach the machine's network and never clash with a game, or another test run, on this machine.
# The namespace goes when the command ends. It needs root (or unprivileged user namespaces);
# where neither is there, the command runs as it is, and this says so.
#
#   scripts/private_network.sh COMMAND [ARGS...]
set -euo pipefail
if [ "${KESTRANE_PRIVATE_NETWORK:-}" != 1 ] && command -v unshare >/dev/null; then
  export KESTRANE_PRIVATE_NETWORK=1
  for how in -n -rn; do
    # shellcheck disable=SC2016
    if unshare "$how" true 2>/dev/null; then
      exec unshare "$how" bash -c 'ip link set lo up && exec "$@"' private-network "$@"
    fi
  done
  echo "note: no private network namespace here (it needs root); running on this machine's own" \
    "network, where hosted games announce themselves on its LAN" >&2
fi
exec "$@"
