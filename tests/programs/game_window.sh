#!/usr/bin/env bash
# The real game program in a real window: started on a private X server with
# a window manager, it must show a frame (not black, not only the clear
# colour), close cleanly on Alt+F4, write "config.cfg" back and open the
# statistics page (in a stand-in browser that records the address).
#
# Usage (on an X server of its own, as tests/support/xvfb-run.sh gives):
#   game_window.sh <program folder with game, zrv.dat and Data> <the source data folder>
set -euo pipefail
bin=$1
data=$2
work=$(mktemp -d)
source "$(dirname "$0")/x_session.sh"
trap 'x_session_stop; rm -rf "$work"' EXIT

# The program folder: the game with its data, and settings that show the
# statistics line so the frame has something on it.
copy_game "$bin" "$data"
printf 'screenWidth=640\nscreenHeight=480\nscreenBPP=32\nfullScreen=0\nstatistic=1\n' > "$work/game/config.cfg"
program_environment

x_session_start
start_game
# A loaded machine can take long to start a sanitized game: the limit is
# generous, and the wait ends as soon as the window is there.
find_window Zorvane 180
# The statistics line appears after a second of frames; look until it is
# there (a loaded machine draws slowly), at most 90 seconds.
colours=0
statistics_shown() {
  client_shot "$work/screen.png"
  colours=$(colours_of "$work/screen.png")
  [ "$colours" -ge 3 ]
}
wait_for 90 statistics_shown || true
cp "$work/screen.png" "${ZRV_SCREENSHOT:-/dev/null}" 2>/dev/null || true
echo "window ${WIDTH}x${HEIGHT} at ${X},${Y}: $colours colours"
[ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 480 ] || fail "client area is ${WIDTH}x${HEIGHT}, not 640x480"
[ "$colours" -ge 3 ] || fail "the window shows only $colours colour(s): no frame was drawn"
close_game

check_config_written 1
[ -f "$work/game/Data/game.dat" ] || fail "Data\\game.dat was not saved"
page_opened() { [ -s "$work/opened.txt" ]; }
wait_for 30 page_opened || true
[ "$(cat "$work/opened.txt" 2>/dev/null)" = "http://www.zorvane.example/stats/zorvane.html" ] ||
  fail "the statistics page was not opened"
echo "game window test passed"
