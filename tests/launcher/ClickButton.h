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

// A shell script: "sh script X2 Y2" clicks there once the button can take
// the click, then waits for the dialog to close. A dialog on the screen may
// not have laid out its buttons yet, and GTK handles a click before it lays
// them out on nothing; the layout comes before the first drawing, so the
// script waits (with a deadline) until the button's middle shows more than
// one colour (its label), and only then clicks. A dialog that does not
// close within two minutes of the click fails.
inline std::string ClickButtonScript() {
  return "#!/bin/sh\n"
         "set -e\n"
         // GTK can show more than one window of that title (a small helper
         // window beside the dialog), so the dialog is the one of dialog size.
         "found=\n"
         "for wait in $(seq 1 1200); do\n"
         "  for w in $(xdotool search --onlyvisible --name '^Zorvane$' 2>/dev/null); do\n"
         "    eval \"$(xdotool getwindowgeometry --shell \"$w\")\"\n"
         "    if [ \"$WIDTH\" -gt 100 ] && [ \"$HEIGHT\" -gt 100 ]; then found=$w; break 2; fi\n"
         "  done\n"
         "  sleep 0.1\n"
         "done\n"
         "[ -n \"$found\" ] || { echo 'no dialog window titled Zorvane' >&2; exit 1; }\n"
         "dx=$((1 + (WIDTH - 2) * $1 / 886))\n"
         "dy=$((1 + (HEIGHT - 2) * $2 / 662))\n"
         "drawn=\n"
         "for wait in $(seq 1 600); do\n"
         "  if import -window \"$found\" -crop 40x8+$((dx - 20))+$((dy - 4)) +repage \\\n"
         "       -format '%[fx:standard_deviation > 0.02]' info: 2>/dev/null | grep -q 1; then\n"
         "    drawn=1; break\n"
         "  fi\n"
         "  sleep 0.2\n"
         "done\n"
         "[ -n \"$drawn\" ] || { echo 'the dialog never drew its button' >&2; exit 1; }\n"
         "xdotool mousemove \"$((X + dx))\" \"$((Y + dy))\" click 1\n"
         "for _ in $(seq 1 1200); do\n"
         "  xdotool search --onlyvisible --name '^Zorvane$' >/dev/null 2>&1 || exit 0\n"
         "  sleep 0.1\n"
         "done\n"
         "echo 'the dialog did not close after the click' >&2\n"
         "exit 1\n";
}

}  // namespace testsupport
