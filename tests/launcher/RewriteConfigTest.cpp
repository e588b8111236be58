// The settings rewrite before the game starts: which values of the old
// "config.cfg" survive, and the exact block written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/PLauncherDialog.h"
#include "tests/support/TempFolder.h"

namespace {

// The exact text the rewrite writes: fixed key order, statistic and bboxes always 0, a blank line
// before the sound keys. The volumes are passed as text because they are written with two
// decimals, e.g. "0.50".
std::string Block(int width, int height, int bpp, int fullScreen, int channels, int frequency, int bitrate,
                  const char* sound, const char* music) {
  return "screenWidth = " + std::to_string(width) + "\nscreenHeight = " + std::to_string(height) +
         "\nscreenBPP = " + std::to_string(bpp) + "\nfullScreen = " + std::to_string(fullScreen) +
         "\nstatistic = 0\nbboxes = 0\n\nchannels = " + std::to_string(channels) +
         "\nfrequency = " + std::to_string(frequency) + "\nbitrate = " + std::to_string(bitrate) +
         "\nsoundVolume = " + sound + "\nmusicVolume = " + music + "\n";
}

// What the rewrite writes for each missing key: 640 x 480, 16 bits, windowed, two channels, 22050,
// bitrate 8 and both volumes 0.50.
const std::string kDefaults = Block(640, 480, 16, 0, 2, 22050, 8, "0.50", "0.50");

TEST(RewriteConfig, MissingFileGivesTheDefaultsWithTheChosenMode) {
  testsupport::TempFolder folder;
  // No "config.cfg" exists in the fresh folder, so only the argument changes the outcome: false
  // gives fullScreen 0 and true gives fullScreen 1.
  RewriteConfig(false);
  EXPECT_EQ(folder.Read("config.cfg"), kDefaults);
  RewriteConfig(true);
  EXPECT_EQ(folder.Read("config.cfg"), Block(640, 480, 16, 1, 2, 22050, 8, "0.50", "0.50"));
}

// Holds NULs, a bare "=" and lone CRs. The case builds its string with sizeof minus one, so the
// NULs and everything after them stay in the file; a plain char pointer would stop at the first
// NUL.
constexpr char kJunk[] = "\0\xff=\x01\n\n=\r\r\n\xc0screenwidth\0= 5";

// One old file and the block expected after RewriteConfig(false).
struct Case {
  const char* name;
  std::string old;
  std::string expected;  // written with fullScreen 0
};

TEST(RewriteConfig, KeepsWhatTheEngineReadsAndDropsTheRest) {
  // Worked values: "800.7" gives 800 and "0.756" gives 0.76; "+channels" gives 1, while "-bitrate"
  // and a bare "frequency" give 0; "600px" gives 600; a number out of range or a missing number
  // keeps the value from before, the default or an earlier line.
  const Case cases[] = {
      {"blanks around =", "screenWidth = 1024\n", Block(1024, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"no blanks", "screenWidth=1024\n", Block(1024, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"many blanks and CRLF", "  screenWidth \t=   1024  \r\n",
       Block(1024, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"any case", "SCREENWIDTH = 1024\nScreenHeight = 768\n",
       Block(1024, 768, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"fraction of an int cut", "screenwidth = 800.7\n",
       Block(800, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"volume rounded to two places", "musicvolume = 0.756\nsoundVolume = 1\n",
       Block(640, 480, 16, 0, 2, 22050, 8, "1.00", "0.76")},
      {"volumes in other spellings", "soundVolume = .25\nmusicVolume = 5e-1\n",
       Block(640, 480, 16, 0, 2, 22050, 8, "0.25", "0.50")},
      {"+key is 1, -key and a bare key 0", "+channels\n-bitrate\nfrequency\n",
       Block(640, 480, 16, 0, 1, 0, 0, "0.50", "0.50")},
      {"a sign before key = value changes nothing", "+screenWidth = 800\n-screenHeight = 600\n",
       Block(800, 600, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"fullScreen is the button's", "fullScreen = 1\n+fullscreen\n", kDefaults},
      {"the later line wins", "screenWidth = 800\nscreenWidth = 1280\n",
       Block(1280, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"no number keeps the value before", "screenWidth = 1024\nscreenWidth = wide\nscreenBPP =\n",
       Block(1024, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"number then text", "screenHeight = 600px\n", Block(640, 600, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"negative values as written", "screenBPP = -8\nsoundVolume = -0.5\n",
       Block(640, 480, -8, 0, 2, 22050, 8, "-0.50", "0.50")},
      {"numbers out of range keep the value before",
       "frequency = 99999999999\nchannels = -99999999999\nmusicVolume = 1e999\n",
       Block(640, 480, 16, 0, 2, 22050, 8, "0.50", "0.50")},
      {"other keys and junk dropped",
       "difficulty = 2\nsplines = 1\nbrightness = 0.7\n= 5\n[section]\n# note\n", kDefaults},
      {"last line without a line end", "bitrate = 16", Block(640, 480, 16, 0, 2, 22050, 16, "0.50", "0.50")},
      {"empty file", "", kDefaults},
      {"binary junk", std::string(kJunk, sizeof kJunk - 1), kDefaults},
      {"the game's own block",
       "screenWidth = 800\nscreenHeight = 600\nscreenBPP = 32\nfullScreen = 1\nstatistic = 1\n"
       "bboxes = 1\n\nchannels = 1\nfrequency = 44100\nbitrate = 16\nsoundVolume = 0.30\n"
       "musicVolume = 0.90\n",
       Block(800, 600, 32, 0, 1, 44100, 16, "0.30", "0.90")},
  };
  // A fresh folder for each case, so no case sees the file the previous one wrote.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    folder.Write("config.cfg", c.old);
    RewriteConfig(false);
    EXPECT_EQ(folder.Read("config.cfg"), c.expected);
  }
}

TEST(RewriteConfig, ButtonChoiceWinsOverTheFile) {
  testsupport::TempFolder folder;
  folder.Write("config.cfg", "fullScreen = 0\nscreenWidth = 1024\n");
  // The button wins both ways: the file's 0 becomes 1 here, and the 1 just written becomes 0 in
  // the next call.
  RewriteConfig(true);
  EXPECT_EQ(folder.Read("config.cfg"), Block(1024, 480, 16, 1, 2, 22050, 8, "0.50", "0.50"));
  RewriteConfig(false);
  EXPECT_EQ(folder.Read("config.cfg"), Block(1024, 480, 16, 0, 2, 22050, 8, "0.50", "0.50"));
}

// A folder named "config.cfg" takes the file's place. The rewrite must log a message naming
// "config.cfg", must not touch the folder's content, and must leave no other entry beside it.
TEST(RewriteConfig, AFileThatCannotBeWrittenIsLeftAsItWasAndLogged) {
  testsupport::TempFolder folder;
  // A folder in the file's place: nothing can replace it.
  folder.Write("config.cfg/keep", "x");
  testing::internal::CaptureStderr();
  RewriteConfig(false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("config.cfg"), std::string::npos);
  EXPECT_EQ(folder.Read("config.cfg/keep"), "x");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    entries += !entry.path().empty();
  // The only entry left is the "config.cfg" folder itself.
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

}  // namespace
