# A private X session for the tests of the real programs, sourced by them:
# the X server that tests/support/xvfb-run.sh started for the test (its
# DISPLAY), Openbox as the window manager, and the waits the tests need.
# Every wait has a deadline and ends as soon as its condition holds; none is
# a fixed sleep followed by a check.
#
# The caller sets `work` (a private folder, removed by the caller's trap) and
# calls x_session_start; x_session_stop ends what it started, and the program
# under test (`program`, its process id) when it still runs.

# Fails the test; the program's output (`program_log`, when the caller set
# it) goes with the message.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${program_log:-}" ] && [ -f "$program_log" ]; then
    echo "--- program output" >&2
    cat "$program_log" >&2
  fi
  exit 1
}

# Asks `condition...` every tenth of a second until it holds; false once
# `seconds` have passed without it. A loaded machine starts a sanitized
# program slowly, so the callers' limits are generous.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The environment of a program under test: a stand-in browser that records
# the addresses it is asked to open into "$work/opened.txt" (GIO finds only
# this handler for web addresses), the silent sound devices, Mesa without
# worker threads, and the leak check, as the test programs run.
program_environment() {
  mkdir -p "$work/xdg/share/applications" "$work/xdg/config"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened.txt"\n' "$work" > "$work/record-address"
  chmod +x "$work/record-address"
  printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=x-scheme-handler/http;\nNoDisplay=true\n' \
    "$work/record-address" > "$work/xdg/share/applications/recorder.desktop"
  printf '[Default Applications]\nx-scheme-handler/http=recorder.desktop\n' > "$work/xdg/config/mimeapps.list"
  export XDG_DATA_HOME="$work/xdg/share" XDG_DATA_DIRS="$work/xdg/share"
  export XDG_CONFIG_HOME="$work/xdg/config" XDG_CONFIG_DIRS="$work/xdg/config"
  export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:strict_string_checks=1"
  unset SDL_VIDEODRIVER WAYLAND_DISPLAY
}

# A copy of the built game folder (the program, its archive and its loose
# data) in "$work/game", without a top ten left by a build, and with the
# bindings of the content's source folder (the copy beside the built
# programs is made once and then belongs to whoever plays).
copy_game() {
  local bin=$1 data=$2
  mkdir -p "$work/game"
  cp "$bin/game" "$bin/zrv.dat" "$data/Actions.cfg" "$work/game/"
  cp -r "$bin/Data" "$work/game/"
  rm -f "$work/game/Data/game.dat"
}

# Starts the copied game in its folder; its output goes to `program_log`.
start_game() {
  program_log=$work/game.log
  (cd "$work/game" && exec ./game) > "$program_log" 2>&1 &
  program=$!
}

# Closes the game's window as a player does (Alt+F4 to the focused window)
# and checks that the game ends with status 0.
close_game() {
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers alt+F4
  wait_exit "$program" 120 || fail "the game did not end after Alt+F4"
  local status=0
  wait "$program" || status=$?
  program=
  check_exit_status "$status" "$program_log" game
}

# Checks that the game wrote "config.cfg" back whole, as its settings were
# given by the test: a 640 x 480 window in 32 bits with the statistics line
# on (1) or off (0), and the defaults of the sound keys.
check_config_written() {
  local expected
  expected=$(printf 'screenWidth = 640\nscreenHeight = 480\nscreenBPP = 32\nfullScreen = 0\nstatistic = %s\nbboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 8\nsoundVolume = 0.50\nmusicVolume = 0.50' "$1")
  [ "$(cat "$work/game/config.cfg")" = "$expected" ] ||
    fail "config.cfg was not written back as expected: $(cat "$work/game/config.cfg")"
}

x_session_start() {
  [ -n "${DISPLAY:-}" ] || fail "no X server: run the test under tests/support/xvfb-run.sh"
  # Openbox with the system's themes and our settings: new windows take the
  # focus, Alt+F4 closes the focused one.
  cat > "$work/rc.xml" <<'RC'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>2</number></desktops>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
RC
  env XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg HOME="$work" \
    openbox --sm-disable --config-file "$work/rc.xml" >/dev/null 2>&1 &
  window_manager=$!
  # Openbox announces itself and takes the root's SubstructureRedirect while
  # it is still starting, and a window mapped then waits unmanaged in its
  # queue until more input wakes it. It is ready once it answers: asked to
  # go to the second desktop and back, each ask waking it.
  wm_on_desktop() { xdotool set_desktop "$1" 2>/dev/null; [ "$(xdotool get_desktop 2>/dev/null)" = "$1" ]; }
  { wait_for 60 wm_on_desktop 1 && wait_for 60 wm_on_desktop 0; } || fail "openbox did not start"
}

x_session_stop() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null
  [ -n "${window_manager:-}" ] && kill "$window_manager" 2>/dev/null
  return 0
}

# The id of the first window titled exactly `title`, into `window`. A search
# walks every window, and one that goes away during the walk (the window
# manager's or SDL's short-lived windows) fails it with BadWindow: it is
# searched again until the deadline.
find_window() {
  local title=$1 seconds=$2
  window=
  found_window() {
    window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ]
  }
  wait_for "$seconds" found_window || fail "no window titled $title"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# A picture of the window found by find_window (its client area: the window
# manager's frame is a window of its own).
client_shot() { import -window "$window" "$1"; }

# The number of colours in a picture.
colours_of() { convert "$1" -format %k info:; }

# The number of pixels in which two pictures of one size differ.
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Waits until the process of that id has ended; false after `seconds`.
wait_exit() {
  local pid=$1 seconds=$2
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  wait_for "$seconds" gone
}

# The status of the game after a clean close; LeakSanitizer's own tracer
# crashing at the end, with no report of ours, is counted as the test
# launcher counts it (tests/support/run-test.sh).
check_exit_status() {
  local status=$1 log=$2 name=$3
  [ "$status" -eq 0 ] && return 0
  if grep -qE 'Tracer caught signal|LeakSanitizer has encountered a fatal error' "$log" &&
     ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer): |runtime error: ' "$log" &&
     [ -n "${ZRV_TRACER_CRASHES:-}" ]; then
    echo "the $name closed, then LeakSanitizer's own tracer crashed at exit (status $status); counted, not failed"
    echo "$name" >> "$ZRV_TRACER_CRASHES"
    return 0
  fi
  fail "the $name ended with status $status"
}
