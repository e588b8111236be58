#!/usr/bin/env bash
# The real game program in a real window: started on a private X server with
# a window manager, it must show a frame (not black, not only the clear
# colour), close cleanly on Alt+F4, write "config.cfg" back and open the
# statistics page (in a stand-in browser that records the address).
#
# Usage: game_window.sh <program folder with game, zrv.dat and Data>
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program folder: the game with its data, and settings that show the
# statistics line so the frame has something on it.
mkdir -p "$work/game"
cp "$bin/game" "$bin/zrv.dat" "$bin/Actions.cfg" "$work/game/"
cp -r "$bin/Data" "$work/game/"
rm -f "$work/game/Data/game.dat"
printf 'screenWidth=640\nscreenHeight=480\nscreenBPP=32\nfullScreen=0\nstatistic=1\n' > "$work/game/config.cfg"

# A stand-in browser: GIO finds only this handler for web addresses.
mkdir -p "$work/xdg/share/applications" "$work/xdg/config"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened.txt"\n' "$work" > "$work/record-address"
chmod +x "$work/record-address"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=x-scheme-handler/http;\nNoDisplay=true\n' \
  "$work/record-address" > "$work/xdg/share/applications/recorder.desktop"
printf '[Default Applications]\nx-scheme-handler/http=recorder.desktop\n' > "$work/xdg/config/mimeapps.list"
export XDG_DATA_HOME="$work/xdg/share" XDG_DATA_DIRS="$work/xdg/share"
export XDG_CONFIG_HOME="$work/xdg/config" XDG_CONFIG_DIRS="$work/xdg/config"
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
# The game runs with the leak check, as the test programs do.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:strict_string_checks=1"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
work=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
# Openbox with the system's themes and our settings: new windows take the
# focus, Alt+F4 closes the focused one.
cat > "$work/rc.xml" <<'RC'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
RC
env XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg HOME="$work" \
  openbox --sm-disable --config-file "$work/rc.xml" >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 600); do  # a loaded machine can take a while
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"
(cd "$work/game" && exec ./game) > "$work/game.log" 2>&1 &
game=$!
# A loaded machine can take long to start a sanitized game: the limit is
# generous, and the wait ends as soon as the window is there.
# A search walks every window, and one that goes away during the walk (the
# window manager's or SDL's short-lived windows) fails it with BadWindow:
# search again until the deadline.
id=
for _ in $(seq 1 1800); do
  id=$(xdotool search --name '^Zorvane$' 2>/dev/null | head -n 1) || true
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || fail "no window titled Zorvane"
# The statistics line appears after a second of frames; look until it is
# there (a loaded machine draws slowly), at most 90 seconds.
eval "$(xdotool getwindowgeometry --shell "$id")"
colours=0
for _ in $(seq 1 90); do
  sleep 1
  import -window root "$work/screen.png"
  colours=$(convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format %k info:)
  [ "$colours" -ge 3 ] && break
done
cp "$work/screen.png" "${ZRV_SCREENSHOT:-/dev/null}" 2>/dev/null || true
echo "window ${WIDTH}x${HEIGHT} at ${X},${Y}: $colours colours"
[ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 480 ] || fail "client area is ${WIDTH}x${HEIGHT}, not 640x480"
[ "$colours" -ge 3 ] || fail "the window shows only $colours colour(s): no frame was drawn"
xdotool windowactivate --sync "$id"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 1200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "the game did not end after Alt+F4"
status=0
wait "$game" || status=$?
if [ "$status" -ne 0 ]; then
  # LeakSanitizer's own tracer crashing at the end, with no report of ours,
  # is counted as the test launcher counts it (tests/support/run-test.sh).
  if grep -qE 'Tracer caught signal|LeakSanitizer has encountered a fatal error' "$work/game.log" &&
     ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer): |runtime error: ' "$work/game.log" &&
     [ -n "${ZRV_TRACER_CRASHES:-}" ]; then
    echo "the game closed, then LeakSanitizer's own tracer crashed at exit (status $status); counted, not failed"
    echo game >> "$ZRV_TRACER_CRASHES"
  else
    fail "the game ended with status $status"
  fi
fi
kill "$wm" 2>/dev/null || true
SESSION
chmod +x "$work/session.sh"

# A private X server on a display it picks itself.
if ! "$(dirname "$0")/../support/xvfb-run.sh" "$work/session.sh" "$work"; then
  echo "--- game output" >&2; cat "$work/game.log" >&2 || true
  exit 1
fi

expected='screenWidth = 640
screenHeight = 480
screenBPP = 32
fullScreen = 0
statistic = 1
bboxes = 0

channels = 2
frequency = 22050
bitrate = 8
soundVolume = 0.50
musicVolume = 0.50'
if [ "$(cat "$work/game/config.cfg")" != "$expected" ]; then
  echo "FAIL: config.cfg was not written back as expected:" >&2
  cat "$work/game/config.cfg" >&2
  exit 1
fi
[ -f "$work/game/Data/game.dat" ] || { echo "FAIL: Data\\game.dat was not saved" >&2; exit 1; }
for _ in $(seq 1 300); do [ -s "$work/opened.txt" ] && break; sleep 0.1; done
if [ "$(cat "$work/opened.txt" 2>/dev/null)" != "http://www.zorvane.example/stats/zorvane.html" ]; then
  echo "FAIL: the statistics page was not opened" >&2
  exit 1
fi
echo "game window test passed"
