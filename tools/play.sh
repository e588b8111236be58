#!/usr/bin/env bash
# Sets up what is missing, builds the programs and the demo data, and starts
# the game in a window, straight into its title screen (or, with the argument
# "launcher", the launcher). The game runs in the build's bin folder, where
# it writes "config.cfg" and "Data/game.dat" (the top ten) back when its
# window closes; docs/demo-game.md says how it plays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="${1:-game}"
case "$program" in
  game|launcher) ;;
  *) echo "usage: $0 [game|launcher]" >&2; exit 2 ;;
esac
"$root/tools/install-deps.sh"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZRV_TESTS=OFF
cmake --build "$root/build" -j"$(nproc)"
exec "$root/build/bin/$program"
