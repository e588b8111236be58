// A player's click on a button of the launcher dialog, from outside the
// program: xdotool finds the window titled "Zorvane" and clicks at the
// button's centre, given in half dialog units of the 443 x 331 dialog.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Runs the launcher copied into `dir` (with its command line `arguments`)
// on a private X server and clicks the button once the dialog can take it;
// what the programs print goes to "out.txt" in `dir`. The dialog's page is
// a local one, and there is no browser or other handler to be found, but
// the file types, so the local page is read as a page. The result of
// std::system.
inline int RunLauncherAndClick(const std::filesystem::path& dir, ButtonCentre button,
                               const std::string& arguments = "") {
  auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
  write("pads.html", "<html><body style='background:#204060'>Zorvane</body></html>");
  write("click.sh", ClickButtonScript());
  write("run.sh", "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n./launcher " + arguments + " &\npid=$!\nsh ./click.sh " +
                      std::to_string(button.x2) + " " + std::to_string(button.y2) +
                      " || { kill $pid; exit 90; }\nwait $pid\n");
  std::filesystem::create_directories(dir / "xdg");
  std::filesystem::create_directory_symlink("/usr/share/mime", dir / "xdg/mime");
  const std::string x = (dir / "xdg").string();
  const std::string command =
      "env ZRV_ADVERT_PAGE='file://" + (dir / "pads.html").string() + "' NO_AT_BRIDGE=1 GDK_BACKEND=x11 " +
      "LSAN_OPTIONS=suppressions=" ZRV_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0 " +
      "XDG_DATA_HOME=" + x + " XDG_DATA_DIRS=" + x + " XDG_CONFIG_HOME=" + x + " XDG_CONFIG_DIRS=" + x +
      " timeout 180 " ZRV_SOURCE_DIR "/tests/support/xvfb-run.sh sh '" + (dir / "run.sh").string() + "' > '" +
      (dir / "out.txt").string() + "' 2>&1";
  return std::system(command.c_str());
}

}  // namespace testsupport
