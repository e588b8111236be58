// The real launcher program on a private X server, as a player uses it: the dialog
// comes up, a click on "Start in windowed mode" rewrites "config.cfg" and
// starts the game program beside the launcher (here a stand-in that notes
// that it ran).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/launcher/ClickButton.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

TEST(LauncherProgram, StartInWindowedModeRewritesTheSettingsAndStartsTheGame) {
  testsupport::TempFolder folder;
  const fs::path& dir = folder.Path();
  fs::copy_file(fs::path(ZRV_BIN_DIR) / "launcher", dir / "launcher");
  chmod((dir / "launcher").c_str(), 0755);
  folder.Write("game", "#!/bin/sh\necho \"game ran $# $(pwd)\" > ran.tmp && mv ran.tmp ran.txt\n");
  chmod((dir / "game").c_str(), 0755);
  folder.Write("config.cfg", "screenWidth=1024\nScreenHeight = 768\ndifficulty = 2\n+channels\n");
  folder.Write("pads.html", "<html><body style='background:#204060'>Zorvane</body></html>");
  folder.Write("click.sh", testsupport::ClickButtonScript());
  folder.Write("run.sh",
               "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n./launcher -ignored arguments &\npid=$!\n"
               "sh ./click.sh " +
                   std::to_string(testsupport::kWindowedButton.x2) + " " +
                   std::to_string(testsupport::kWindowedButton.y2) +
                   " || { kill $pid; exit 90; }\nwait $pid\n");
  // No browser or other handler to be found, but the file types, so the
  // local page is read as a page.
  fs::create_directories(dir / "xdg");
  fs::create_directory_symlink("/usr/share/mime", dir / "xdg/mime");

  const std::string x = (dir / "xdg").string();
  const std::string command =
      "env ZRV_ADVERT_PAGE='file://" + (dir / "pads.html").string() + "' NO_AT_BRIDGE=1 GDK_BACKEND=x11 " +
      "LSAN_OPTIONS=suppressions=" ZRV_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0 " +
      "XDG_DATA_HOME=" + x + " XDG_DATA_DIRS=" + x + " XDG_CONFIG_HOME=" + x + " XDG_CONFIG_DIRS=" + x +
      " timeout 180 " ZRV_SOURCE_DIR "/tests/support/xvfb-run.sh sh '" + (dir / "run.sh").string() +
      "' > '" + (dir / "out.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << folder.Read("out.txt");

  // The launcher does not wait for the game; the stand-in writes its note
  // whole, by a rename.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return folder.Exists("ran.txt"); }));
  EXPECT_EQ(folder.Read("ran.txt"), "game ran 0 " + dir.string() + "\n") << folder.Read("out.txt");
  EXPECT_EQ(
      folder.Read("config.cfg"),
      "screenWidth = 1024\nscreenHeight = 768\nscreenBPP = 16\nfullScreen = 0\nstatistic = 0\nbboxes = 0\n\n"
      "channels = 1\nfrequency = 22050\nbitrate = 8\nsoundVolume = 0.50\nmusicVolume = 0.50\n");
}

}  // namespace
