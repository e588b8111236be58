#!/usr/bin/env bash
# The demo game played at the real program's window: on a private X server
# with a window manager, keys pressed by xdotool take the game from its title
# screen into the first level and fire; a picture of the window is taken at
# the title, in play and after firing. The pictures must differ, show the
# ship, and have more than a handful of colours. Alt+F4 then closes the game
# with status 0, and "config.cfg" and "Data\game.dat" are written whole.
#
# Usage (on an X server of its own, as tests/support/xvfb-run.sh gives):
#   demo_game.sh <program folder with game, zrv.dat and Data> <the source data folder>
set -euo pipefail
bin=$1
data=$2
work=$(mktemp -d)
source "$(dirname "$0")/x_session.sh"
trap 'x_session_stop; rm -rf "$work"' EXIT

copy_game "$bin" "$data"
printf 'screenWidth=640\nscreenHeight=480\nscreenBPP=32\nfullScreen=0\nstatistic=0\n' > "$work/game/config.cfg"
program_environment

# Pixels of a part of a picture (WxH+X+Y) whose red, green and blue values
# (0 to 255) make the awk condition on r, g and b true (decimal numbers: awk
# reads no hexadecimal).
count_pixels() {
  convert "$1" -crop "$2" +repage -type TrueColor -depth 8 txt:- |
    awk -F'[(),]' "NR > 1 { r = \$3 + 0; g = \$4 + 0; b = \$5 + 0; if ($3) n++ } END { print n + 0 }"
}

# What the content puts where, in a 640 x 480 window; the numbers come from
# the demo data's sources.
#
# The title screen (data/Data/Interface/title640.int) lays a banner across
# y = 100 to 164, filled with #101838 (data/InterfaceSources/title.pic)
# inside a 4-texel frame; the game in play shows nothing of that colour.
TITLE_REGION=600x40+20+112
title_pixel='r < 32 && g < 32 && b >= 48 && b <= 64'
# The heads-up display (hud640.int) shows the full armor marks at y = 54 to
# 70 from x = 10 on: 12 x 12 squares of #40D0FF (title.pic).
HUD_REGION=100x30+0+50
hud_pixel='r >= 48 && r <= 80 && g >= 192 && b >= 240'
# The ship starts at the bottom centre (6 units below the middle of the
# view); its texture, data/Data/Textures/ship.tga, is all #B0C4DE, which the
# unlit effect simple.fx draws as it is.
SHIP_REGION=160x120+240+330
ship_pixel='r >= 168 && r <= 184 && g >= 188 && g <= 204 && b >= 214 && b <= 230'
# Its shots (bolt.rdf with spark.tga) fly straight up from its nose as
# orange streaks; nothing else in the column above the ship is orange.
SHOT_REGION=40x340+300+40
shot_pixel='r >= 240 && g >= 128 && g <= 192 && b <= 112'

shot() { client_shot "$work/$1.png"; }

title_shown() {
  shot now
  [ "$(count_pixels "$work/now.png" "$TITLE_REGION" "$title_pixel")" -ge 20000 ]
}
# The ship blinks for its first two seconds, so the waits for a picture in
# play ask for the ship in the same picture.
ship_seen() { [ "$(count_pixels "$work/now.png" "$SHIP_REGION" "$ship_pixel")" -ge 300 ]; }
playing() {
  shot now
  [ "$(count_pixels "$work/now.png" "$TITLE_REGION" "$title_pixel")" -lt 100 ] &&
    [ "$(count_pixels "$work/now.png" "$HUD_REGION" "$hud_pixel")" -ge 300 ] && ship_seen
}
shots_flying() {
  shot now
  [ "$(count_pixels "$work/now.png" "$SHOT_REGION" "$shot_pixel")" -ge 20 ] && ship_seen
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
# ZRV_SCREENSHOTS, when set, names a folder for the three pictures.
if [ -n "${ZRV_SCREENSHOTS:-}" ]; then
  for name in title play fire; do cp "$work/$name.png" "$ZRV_SCREENSHOTS/demo-$name.png"; done
fi

# Each picture has more than a handful of colours, and the three differ.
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
  echo "$name: $(count_pixels "$work/$name.png" "$SHIP_REGION" "$ship_pixel") pixels of the ship"
done

close_game

# "config.cfg" written back whole; "Data\game.dat" whole: the last level
# (4 bytes) and the default top ten of three-letter names (10 x (4 + 3 + 4)
# bytes), scrambled byte for byte.
check_config_written 0
[ -f "$work/game/Data/game.dat" ] || fail "Data\\game.dat was not saved"
size=$(stat -c %s "$work/game/Data/game.dat")
[ "$size" -eq 114 ] || fail "Data\\game.dat has $size bytes, not 114"
echo "demo game test passed"
