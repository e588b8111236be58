/*
 * Tests the configuration registry. A CPConfig binds each setting key of the current program to a
 * cfg global, loads "key = value" lines into those globals, and a block writer saves a fixed
 * subset of them back to config.cfg. The fixture resets every setting to its default before and
 * after each test, collects garbage, and restores the Game program, so a test may change any
 * global or the program freely. LoadText writes the text into the fixture's temp folder and loads
 * it through a CPConfig that lives only for that call. The tests then read the results straight
 * from the cfg globals.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "tests/support/TempFolder.h"

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { cfg::ResetToDefaults(); }
  // Garbage is collected before the reset so that bindings released by this test's registries are
  // freed. The program goes back to Game because some tests switch to Launcher.
  void TearDown() override {
    CollectGarbage();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // Loads the text as "config.cfg" into a fresh registry of the program.
  void LoadText(const std::string& text, EProgram program = EProgram::Game) {
    // The program has to be set before the CPConfig is built, because the key set depends on the
    // program (see KeySetsOfBothPrograms).
    SetProgram(program);
    folder_.Write("config.cfg", text);
    // The registry is destroyed when this call returns, but the loaded values stay in the cfg
    // globals.
    CPConfig config;
    config.Load("config.cfg");
  }

  // Every test names the file only as "config.cfg", so Load, SaveConfigFile and this folder must
  // all resolve that name to the same place.
  testsupport::TempFolder folder_;
};

TEST_F(ConfigTest, KeySetsOfBothPrograms) {
  SetProgram(EProgram::Game);
  {
    CPConfig game;
    // While a registry lives, g_pConfig points at it; after its scope ends the pointer is null
    // again.
    EXPECT_EQ(g_pConfig, &game);
    EXPECT_EQ(game.GetCount(), 12u);
    EXPECT_NE(game.Find("splines"), nullptr);
    EXPECT_EQ(game.Find("static"), nullptr);
    EXPECT_EQ(game.Find("distance"), nullptr);
  }
  // The Game registry is gone here, so a Launcher registry can be built next with its own key set
  // of 30.
  EXPECT_EQ(g_pConfig, nullptr);
  SetProgram(EProgram::Launcher);
  CPConfig launcher;
  EXPECT_EQ(launcher.GetCount(), 30u);
  EXPECT_EQ(launcher.Find("splines"), nullptr);
  // A sample of keys that exist in the Launcher set but not in the Game set of 12, which does have
  // splines.
  for (const char* key : {"screenWidth", "static", "texlod", "quadlevels", "mouse", "friction", "restitution",
                          "psystems", "weather", "contrast", "soundVolume"}) {
    EXPECT_NE(launcher.Find(key), nullptr) << key;
  }
}

// Every setting and its documented default, written out here apart from the
// registry's table.
TEST_F(ConfigTest, Defaults) {
  // The table has 31 entries, and the next line checks that count against cfg::kSettings. Values
  // are kept as double and cast to each setting's own int or float type when compared.
  const std::pair<const char*, double> kDefaults[] = {
      {"screenWidth", 640}, {"screenHeight", 480}, {"screenBPP", 16},   {"fullScreen", 0},  {"statistic", 0},
      {"bboxes", 0},        {"channels", 2},       {"frequency", 22050}, {"bitrate", 8},    {"soundVolume", 0.5},
      {"musicVolume", 0.5}, {"splines", 0},        {"static", 0},        {"rolling", 0},    {"texlod", -1},
      {"quadlevels", 0},    {"mouse", 0},          {"brightness", 0.5},  {"difficulty", 0}, {"distance", 200},
      {"friction", 0.2},    {"restitution", 0},    {"shadows", 1},       {"bloom", 1},      {"lensflare", 1},
      {"dust", 1},          {"wheel", 1},          {"psystems", 25},     {"weather", 1},    {"blur", 1},
      {"contrast", 1}};
  EXPECT_EQ(std::size(cfg::kSettings), std::size(kDefaults));
  for (const cfg::SPSetting& setting : cfg::kSettings) {
    // Every setting is first filled with a sentinel. This shows that the empty load below changes
    // nothing and that the reset which follows restores each value.
    if (setting.intValue) *setting.intValue = 12345;
    if (setting.floatValue) *setting.floatValue = 12345.0f;
  }
  LoadText("");
  EXPECT_EQ(cfg::screenWidth, 12345);  // an empty file changes nothing
  cfg::ResetToDefaults();
  for (const auto& [key, value] : kDefaults) {
    SCOPED_TRACE(key);
    const cfg::SPSetting* setting = cfg::FindSetting(key);
    ASSERT_NE(setting, nullptr);
    if (setting->intValue) {
      EXPECT_EQ(*setting->intValue, static_cast<int32_t>(value));
    } else {
      EXPECT_EQ(*setting->floatValue, static_cast<float>(value));
    }
  }
  // Lookup is case-sensitive, so "Static" does not match the "static" key.
  EXPECT_EQ(cfg::FindSetting("Static"), nullptr);
  // The written block starts from the same defaults.
  EXPECT_EQ(FormatConfigBlock(SPConfigBlock()), FormatConfigBlock(GetConfigBlock()));
  // DefaultOf can be evaluated at compile time and gives 0 for a key that does not exist.
  static_assert(cfg::DefaultOf("distance") == 200 && cfg::DefaultOf("nothing") == 0);
}

TEST_F(ConfigTest, Lines) {
  // Each case holds the text to load and the expected screenWidth and fullScreen, where 640 and 0
  // are the defaults. A leading "+" on a bare key sets 1, while "-" or no sign sets 0. When "=" is
  // present the sign is ignored. Lines with no key, such as "+", "=" or "= 5", change nothing.
  struct Case {
    const char* text;
    int32_t screenWidth, fullScreen;
  } cases[] = {
      {"screenWidth = 800\n", 800, 0},
      {"screenWidth=800\n", 800, 0},
      {"  screenWidth\t=\t800 \r\n", 800, 0},
      {"+fullScreen\n", 640, 1},
      {"fullScreen = 1\n-fullScreen\n", 640, 0},
      {"fullScreen = 1\nfullScreen\n", 640, 0},  // a bare key sets 0
      {"+screenWidth = 800\n", 800, 0},          // the sign makes no difference here
      {"-screenWidth = 800\n", 800, 0},
      {"ScreenWidth = 800\n", 640, 0},  // keys are case-sensitive
      {"screenwidth = 800\n", 640, 0},
      {"screenWidth = 800\nscreenWidth = 1024\n", 1024, 0},  // the later line wins
      {"screenWidth = 800", 800, 0},                         // no final line feed
      {"\n\n# comment\nunknown = 5\nscreenWidth = 1024\n", 1024, 0},
      {"screenWidth = yes\n", 640, 0},  // a bad value keeps the old one
      {"screenWidth = \n", 640, 0},
      {"screenWidth = 800 = 5\n", 800, 0},  // the first "=" divides: "800 = 5" reads 800
      {"fullScreen = 1 // on\n", 640, 1},
      {"+\n-\n=\n= 5\n", 640, 0},
  };
  for (auto& c : cases) {
    // Resetting for every case stops the values from one case leaking into the next.
    cfg::ResetToDefaults();
    LoadText(c.text);
    EXPECT_EQ(cfg::screenWidth, c.screenWidth) << c.text;
    EXPECT_EQ(cfg::fullScreen, c.fullScreen) << c.text;
  }
}

// A value that does not parse leaves the setting at its old value of 0 and writes a message to
// stderr that quotes the bad text.
TEST_F(ConfigTest, BadValueIsLogged) {
  testing::internal::CaptureStderr();
  LoadText("fullScreen = yes\n");
  EXPECT_EQ(cfg::fullScreen, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("yes"), std::string::npos);
}

// The line of 5000 digits is rejected with a message, but loading goes on, so the lines before and
// after it still apply.
TEST_F(ConfigTest, OverlongLineIsSkippedAndTheRestApplied) {
  testing::internal::CaptureStderr();
  LoadText("screenHeight = 600\nscreenWidth = " + std::string(5000, '9') + "\nfullScreen = 1\n");
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cfg::screenHeight, 600);
  EXPECT_EQ(cfg::screenWidth, 640);
  EXPECT_EQ(cfg::fullScreen, 1);
  // 1023 characters still make a line.
  const std::string key = "screenWidth = ";
  // The padding is 1023 - 14 - 3 = 1006 spaces, so the key prefix of 14 characters, the padding
  // and the three digits make exactly 1023 characters, with no final line feed.
  LoadText(key + std::string(1023 - key.size() - 3, ' ') + "800");
  EXPECT_EQ(cfg::screenWidth, 800);
}

// Each load uses a registry of only one program, so keys that belong to the other program are
// ignored.
TEST_F(ConfigTest, ProgramKeysOnlyInTheirProgram) {
  LoadText("splines = 1\ndistance = 500\n", EProgram::Game);
  EXPECT_EQ(cfg::splines, 1);
  EXPECT_EQ(cfg::distance, 200);
  LoadText("splines = 0\ndistance = 500\nstatic = 1\nfriction = 0.75\n", EProgram::Launcher);
  // The Launcher set has no splines key, so splines keeps the 1 from the Game load.
  EXPECT_EQ(cfg::splines, 1);
  EXPECT_EQ(cfg::distance, 500);
  EXPECT_EQ(cfg::static_, 1);
  EXPECT_EQ(cfg::friction, 0.75f);
}

// If the file does not exist, the load leaves every value as it was.
TEST_F(ConfigTest, MissingFileChangesNothing) {
  SetProgram(EProgram::Game);
  CPConfig config;
  config.Load("config.cfg");
  EXPECT_EQ(cfg::screenWidth, 640);
}

TEST_F(ConfigTest, BindingsLiveInTheMapAfterRelease) {
  SetProgram(EProgram::Game);
  CPConfig config;
  CPDator* width = config.Find("screenWidth");
  ASSERT_NE(width, nullptr);
  // The key's binding has two references, one from the registry's map and one from a second
  // holder.
  EXPECT_EQ(width->GetRefCount(), 2);  // the map and the key's own holder
  // ReleaseBindings drops the second reference only. The map still holds the binding, so it is not
  // queued for deletion and lines still reach it.
  config.ReleaseBindings();
  EXPECT_EQ(width->GetRefCount(), 1);
  EXPECT_FALSE(width->IsQueued());
  config.ApplyLine("screenWidth = 1280");
  EXPECT_EQ(cfg::screenWidth, 1280);

  int32_t other = 0;
  CPSmartPtr<CPDator> replacement(new CPIntDator(&other));
  // Registering under an existing key replaces the binding. The old one is released and queued,
  // and later lines go to the new target while the cfg global keeps its value.
  config.Register("screenWidth", replacement);
  EXPECT_TRUE(width->IsQueued()) << "the replaced binding is released";
  config.ApplyLine("screenWidth = 3");
  EXPECT_EQ(other, 3);
  EXPECT_EQ(cfg::screenWidth, 1280);
}

// Saving replaces the whole file and drops its old lines. It writes only the block's 12 keys, in a
// fixed order, with a blank line before the sound settings. Floats are written with two decimals,
// so 0.125 comes out as 0.12, and splines is not written.
TEST_F(ConfigTest, WrittenBlockByteForByte) {
  SetProgram(EProgram::Game);
  cfg::screenWidth = 1024;
  cfg::screenHeight = 768;
  cfg::screenBPP = 32;
  cfg::fullScreen = 1;
  cfg::statistic = 1;
  cfg::splines = 1;
  cfg::bboxes = 0;
  cfg::channels = 2;
  cfg::frequency = 44100;
  cfg::bitrate = 16;
  cfg::soundVolume = 0.5f;
  cfg::musicVolume = 0.125f;
  folder_.Write("config.cfg", "old line\nsplines = 1\n");
  ASSERT_EQ(SaveConfigFile(), S_OK);
  EXPECT_EQ(folder_.Read("config.cfg"),
            "screenWidth = 1024\n"
            "screenHeight = 768\n"
            "screenBPP = 32\n"
            "fullScreen = 1\n"
            "statistic = 1\n"
            "bboxes = 0\n"
            "\n"
            "channels = 2\n"
            "frequency = 44100\n"
            "bitrate = 16\n"
            "soundVolume = 0.50\n"
            "musicVolume = 0.12\n");

  // Read back: the values return, and splines (not written) keeps its default.
  cfg::ResetToDefaults();
  // Reading the file back shows that the rounding is kept: musicVolume returns as 0.12, not 0.125.
  LoadText(folder_.Read("config.cfg"));
  EXPECT_EQ(cfg::screenWidth, 1024);
  EXPECT_EQ(cfg::frequency, 44100);
  EXPECT_EQ(cfg::soundVolume, 0.5f);
  EXPECT_EQ(cfg::musicVolume, 0.12f);
  EXPECT_EQ(cfg::splines, 0);
}

// FormatConfigBlock formats only the block it is given and does not read the cfg globals. A
// default-constructed SPConfigBlock holds the default values.
TEST_F(ConfigTest, LauncherBlockFromItsOwnValues) {
  SPConfigBlock block;  // defaults
  block.fullScreen = 1;
  block.statistic = 0;
  EXPECT_EQ(FormatConfigBlock(block),
            "screenWidth = 640\nscreenHeight = 480\nscreenBPP = 16\nfullScreen = 1\nstatistic = 0\n"
            "bboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 8\nsoundVolume = 0.50\n"
            "musicVolume = 0.50\n");
}

// A folder named config.cfg makes the write fail. SaveConfigFile returns E_FAIL, names the file on
// stderr, and leaves the folder and its content in place.
TEST_F(ConfigTest, FailedWriteKeepsTheOldFile) {
  folder_.Write("config.cfg/inside", "a folder in the way");
  testing::internal::CaptureStderr();
  EXPECT_EQ(SaveConfigFile(), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("config.cfg"), std::string::npos);
  EXPECT_TRUE(folder_.Exists("config.cfg/inside"));
  // Writing also fails when the folders in the target path do not exist.
  EXPECT_EQ(WriteConfigBlock(SPConfigBlock(), "no\\such\\folder\\config.cfg"), E_FAIL);
}

}  // namespace
