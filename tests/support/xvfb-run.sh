#!/usr/bin/env bash
# Runs a command on a private virtual X server and stops the server after it:
# what `xvfb-run -a` does, without its race. Two runs of `xvfb-run -a`
# started at once can pick the same free display number; the second one's
# server fails and its command meets the first one's server, which refuses
# its cookie ("no display"). Here Xvfb picks a free number itself
# (-displayfd) and reports it once it takes connections.
#
# Usage: xvfb-run.sh [-s 'server arguments'] command [arguments]
# Server arguments default to one 1024x768x24 screen; TCP is never listened on.
set -uo pipefail
server_args='-screen 0 1024x768x24'
if [ "${1:-}" = "-s" ]; then
  server_args=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: xvfb-run.sh [-s 'server arguments'] command [arguments]" >&2; exit 2; }

work=$(mktemp -d) || exit 1
exec 3> "$work/display"
# shellcheck disable=SC2086 # the server arguments are words on purpose
Xvfb -displayfd 3 $server_args -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# A loaded machine can take a while to start the server; the wait ends as
# soon as it reports its display.
for _ in $(seq 1 600); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "xvfb-run.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset XAUTHORITY WAYLAND_DISPLAY
"$@"
