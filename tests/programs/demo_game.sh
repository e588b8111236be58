#!/usr/bin/env bash
# The demo game played at the real program's window: on a private X server
# with a window manager, keys pressed by xdotool take the game from its title
# screen into the first level and fire; a picture of the window is taken at
# the title, in play and after firing. The pictures must differ, show the
# ship, and have more than a handful of colours. Alt+F4 then closes the game
# with status 0, and "config.cfg" and "Data\game.dat" are written whole.
#
# Usage: demo_game.sh <program folder with game, zrv.dat and Data>
set -euo pipefail
bin=$1
work=$(mktemp -d)
source "$(dirname "$0")/x_session.sh"
trap 'x_session_stop; rm -rf "$work"' EXIT

copy_game "$bin"
printf 'screenWidth=640\nscreenHeight=480\nscreenBPP=32\nfullScreen=0\nstatistic=0\n' > "$work/game/config.cfg"
program_environment

# Pixels of a part of a picture (WxH+X+Y) whose red, green and blue values
# (0 to 255) make the awk condition on r, g and b true.
count_pixels() {
  convert "$1" -crop "$2" +repage -type TrueColor -depth 8 txt:- |
    awk -F'[(),]' "NR > 1 { r = \$3 + 0; g = \$4 + 0; b = \$5 + 0; if ($3) n++ } END { print n + 0 }"
}

# What the content puts where, for a 640 x 480 window.
#
# The title screen (Data\Interface\title640.int, picture data/InterfaceSources
# title.pic): TITLE_REGION holds a part that only the title shows.
TITLE_REGION=128x32+256+240
title_pixel='r < 0x40 && g >= 0x40 && b >= 0x70'
# The heads-up display (hud640.int): HUD_REGION holds the life marks.
HUD_REGION=120x40+0+0
hud_pixel='r >= 0x80 && g >= 0x80'
# The ship starts at the bottom centre; SHIP_REGION is the band it flies in.
SHIP_REGION=200x140+220+340
ship_pixel='r >= 0x80 && b >= 0x80'
# Shots fly up from the ship.
SHOT_REGION=200x300+220+40
shot_pixel='r >= 0xC0 && g >= 0xC0 && b < 0x80'

shot() { client_shot "$work/$1.png"; }

title_shown() {
  shot now
  [ "$(count_pixels "$work/now.png" "$TITLE_REGION" "$title_pixel")" -ge 1000 ]
}
playing() {
  shot now
  [ "$(count_pixels "$work/now.png" "$TITLE_REGION" "$title_pixel")" -lt 100 ] &&
    [ "$(count_pixels "$work/now.png" "$HUD_REGION" "$hud_pixel")" -ge 50 ]
}
shots_flying() {
  shot now
  [ "$(count_pixels "$work/now.png" "$SHOT_REGION" "$shot_pixel")" -ge 20 ]
}

x_session_start
start_game
find_window Zorvane 180
[ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 480 ] || fail "client area is ${WIDTH}x${HEIGHT}, not 640x480"
xdotool windowactivate --sync "$window"

# The title screen, then "enter" held until a level plays (a key pressed and
# let go between two frames is not seen, as on a real keyboard).
wait_for 120 title_shown || fail "the title screen did not appear"
cp "$work/now.png" "$work/title.png"
xdotool keydown Return
wait_for 60 playing || fail "enter on the title screen did not start a level"
xdotool keyup Return
cp "$work/now.png" "$work/play.png"

# Fire held until shots fly.
xdotool keydown space
wait_for 30 shots_flying || fail "no shots after holding fire"
xdotool keyup space
cp "$work/now.png" "$work/fire.png"
for name in title play fire; do cp "$work/$name.png" "${ZRV_SCREENSHOTS:-/nonexistent}/demo-$name.png" 2>/dev/null || true; done

# Each picture has more than a handful of colours, the three differ, and
# the ship is seen in play and while it fires.
for name in title play fire; do
  colours=$(colours_of "$work/$name.png")
  echo "$name: $colours colours"
  [ "$colours" -gt 8 ] || fail "the $name picture has only $colours colours"
done
for pair in "title play" "play fire" "title fire"; do
  set -- $pair
  differing=$(pixels_differing "$work/$1.png" "$work/$2.png")
  echo "$1 and $2 differ in $differing pixels"
  [ "$differing" -ge 1000 ] || fail "the $1 and $2 pictures are nearly the same"
done
for name in play fire; do
  ship=$(count_pixels "$work/$name.png" "$SHIP_REGION" "$ship_pixel")
  echo "$name: $ship pixels of the ship"
  [ "$ship" -ge 50 ] || fail "the ship is not seen in the $name picture"
done

close_game

# "config.cfg" written back whole; "Data\game.dat" whole: the last level
# (4 bytes) and the default top ten of three-letter names (10 x (4 + 3 + 4)
# bytes), scrambled byte for byte.
expected='screenWidth = 640
screenHeight = 480
screenBPP = 32
fullScreen = 0
statistic = 0
bboxes = 0

channels = 2
frequency = 22050
bitrate = 8
soundVolume = 0.50
musicVolume = 0.50'
[ "$(cat "$work/game/config.cfg")" = "$expected" ] ||
  fail "config.cfg was not written back as expected: $(cat "$work/game/config.cfg")"
[ -f "$work/game/Data/game.dat" ] || fail "Data\\game.dat was not saved"
size=$(stat -c %s "$work/game/Data/game.dat")
[ "$size" -eq 114 ] || fail "Data\\game.dat has $size bytes, not 114"
echo "demo game test passed"
