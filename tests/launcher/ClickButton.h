// A player's click on a button of the launcher dialog, from outside the
// program: xdotool finds the window titled "Zorvane" and clicks at the
// button's centre, given in half dialog units of the 443 x 331 dialog.
#pragma once

#include <string>

namespace testsupport {

struct ButtonCentre {
  int x2;  // twice the centre in dialog units, so halves stay whole
  int y2;
};

constexpr ButtonCentre kExitButton{2 * 373 + 63, 2 * 310 + 14};
constexpr ButtonCentre kWindowedButton{2 * 103 + 85, 2 * 310 + 14};
constexpr ButtonCentre kFullScreenButton{2 * 7 + 90, 2 * 310 + 14};

// A shell script: "sh script X2 Y2" clicks there once the button takes
// input. A dialog on the screen may not have laid out or drawn its buttons
// yet, and a click then is lost; so the pointer goes on and off the button
// until the button shows it (the theme's hover look), and only then clicks.
inline std::string ClickButtonScript() {
  return "#!/bin/sh\n"
         "set -e\n"
         "wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Zorvane$' | head -n 1)\n"
         "eval \"$(xdotool getwindowgeometry --shell \"$wid\")\"\n"
         "x=$((X + 1 + (WIDTH - 2) * $1 / 886))\n"
         "y=$((Y + 1 + (HEIGHT - 2) * $2 / 662))\n"
         "area=\"40x10+$((x - 20))+$((y - 5))\"\n"
         "look() { import -window root -crop \"$area\" +repage rgb:- | cksum; }\n"
         "i=0\n"
         "while :; do\n"
         "  xdotool mousemove --sync \"$x\" \"$y\"; sleep 0.2; over=$(look)\n"
         "  xdotool mousemove --sync 0 0; sleep 0.2; away=$(look)\n"
         "  [ \"$over\" != \"$away\" ] && break\n"
         "  i=$((i + 1))\n"
         "  [ $i -lt 150 ] || { echo 'the button never answered the pointer' >&2; exit 1; }\n"
         "done\n"
         "xdotool mousemove --sync \"$x\" \"$y\" click 1\n";
}

}  // namespace testsupport
