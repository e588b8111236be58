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
  const int status = testsupport::RunLauncherAndClick(dir, testsupport::kWindowedButton, "-ignored arguments");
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
