// The launcher's road with a stand-in dialog and shell: which button leads
// to what, in which order, and that the page host is gone afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptFunctions.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "launcher/PLauncher.h"
#include "launcher/PLauncherDialog.h"
#include "launcher/PWebHost.h"
#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "tests/support/TempFolder.h"

namespace {

// A snapshot FakeShell takes at each request, so the tests can check the order of the steps: what
// "config.cfg" held and whether the page host still existed when the shell was asked.
struct ShellCall {
  std::string file;
  std::string configThen;  // "config.cfg" as it was when the shell was asked
  bool hostAlive;
};

// What the stand-in dialog does: its procedure sees the messages a real
// dialog would send, then it ends with `result`.
web::INT_PTR g_result = 0;
// FakeDialog sends these to LauncherDialogProc in order; any WM_COMMAND among them carries
// g_result as its control id.
std::vector<UINT> g_messages;
std::vector<ShellCall> g_shell;
testsupport::TempFolder* g_folder = nullptr;

// A result of -1 returns at once, before any message. Otherwise each message reaches
// LauncherDialogProc with a null window, and a WM_COMMAND names the same button the dialog then
// returns: for g_result IDC_START_WINDOWED the proc sees a click on IDC_START_WINDOWED and
// LauncherMain gets IDC_START_WINDOWED.
web::INT_PTR FakeDialog() {
  if (g_result == -1) return -1;  // it could not be shown at all
  for (UINT message : g_messages) {
    web::WPARAM command = message == web::WM_COMMAND ? web::MAKEWPARAM(static_cast<WORD>(g_result), 0) : 0;
    LauncherDialogProc(nullptr, message, command, 0);
  }
  return g_result;
}

intptr_t FakeShell(const char* file) {
  // "(none)" marks a request made while no "config.cfg" exists.
  g_shell.push_back({file, g_folder->Exists("config.cfg") ? g_folder->Read("config.cfg") : "(none)",
                     g_pWebHost != nullptr});
  return 42;
}

class LauncherRoad : public testing::Test {
 protected:
  void SetUp() override {
    g_folder = &folder_;
    g_shell.clear();
    // LauncherMain must set the flag to 1, so each test starts it at 0.
    g_ExitFlag = 0;
    g_LauncherPlatform = {FakeDialog, FakeShell};
    folder_.Write("config.cfg", kOld);
  }
  void TearDown() override {
    g_LauncherPlatform = DefaultLauncherPlatform();
    g_folder = nullptr;
  }

  // Holds the width and height the rewrite keeps and a "difficulty" key it drops.
  static constexpr char kOld[] = "screenWidth=1024\nscreenHeight = 768\ndifficulty = 2\n";
  testsupport::TempFolder folder_;
};

TEST_F(LauncherRoad, StartButtonsRewriteTheSettingsThenStartTheGame) {
  for (int button : {IDC_START_WINDOWED, IDC_START_FULLSCREEN}) {
    SCOPED_TRACE(button);
    g_shell.clear();
    folder_.Write("config.cfg", kOld);
    g_result = button;
    g_messages = {web::WM_INITDIALOG, web::WM_COMMAND};
    EXPECT_EQ(LauncherMain(), 0);
    ASSERT_EQ(g_shell.size(), 1u);
    EXPECT_EQ(g_shell[0].file, "game.exe");
    // The shell sees the rewritten file, so the rewrite comes before the game starts: 1024 and 768
    // survive, "difficulty" is gone and fullScreen follows the button.
    EXPECT_EQ(g_shell[0].configThen,
              std::string("screenWidth = 1024\nscreenHeight = 768\nscreenBPP = 16\nfullScreen = ") +
                  (button == IDC_START_FULLSCREEN ? "1" : "0") +
                  "\nstatistic = 0\nbboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 8\n"
                  "soundVolume = 0.50\nmusicVolume = 0.50\n");
    // The page host is released before the shell is asked to start the game.
    EXPECT_FALSE(g_shell[0].hostAlive);  // the page went with the dialog, before the game
    EXPECT_EQ(g_pWebHost, nullptr);
    EXPECT_EQ(g_pLauncher, nullptr);
    EXPECT_EQ(g_ExitFlag, 1);
  }
}

TEST_F(LauncherRoad, EveryOtherEndingOpensTheStatisticsPageAndKeepsTheSettings) {
  struct Ending {
    const char* name;
    web::INT_PTR result;
    std::vector<UINT> messages;
  };
  // Exit, closing the window, a dialog that could not be shown (-1) and a quit (0) all end the
  // same way.
  for (const Ending& e : {Ending{"exit", IDC_EXIT, {web::WM_INITDIALOG, web::WM_COMMAND}},
                          Ending{"closed", IDC_EXIT, {web::WM_INITDIALOG, web::WM_CLOSE}},
                          Ending{"no dialog", -1, {}}, Ending{"quit message", 0, {web::WM_INITDIALOG}}}) {
    SCOPED_TRACE(e.name);
    g_shell.clear();
    g_result = e.result;
    g_messages = e.messages;
    // Its return value is not checked here; only the shell request and the settings are.
    LauncherMain();
    ASSERT_EQ(g_shell.size(), 1u);
    EXPECT_EQ(g_shell[0].file, kStatisticsPageAddress);
    // The second check fixes the constant's value itself, not just that the launcher uses it.
    EXPECT_EQ(g_shell[0].file, "http://www.zorvane.example/stats/zorvane.html");
    EXPECT_EQ(g_shell[0].configThen, kOld);
    EXPECT_EQ(g_pWebHost, nullptr);
    EXPECT_EQ(g_ExitFlag, 1);
  }
}

TEST_F(LauncherRoad, OptionsStartsTheOptionsProgramAndTheDialogGoesOn) {
  // A direct call with a null window, as if the dialog were still up: Options asks the shell for
  // "Options.exe" and leaves the settings alone.
  LauncherDialogProc(nullptr, web::WM_COMMAND, web::MAKEWPARAM(IDC_OPTIONS, 0), 0);
  ASSERT_EQ(g_shell.size(), 1u);
  EXPECT_EQ(g_shell[0].file, "Options.exe");
  EXPECT_EQ(g_shell[0].configThen, kOld);
  // Nothing answers "Start Game" or an unknown id.
  LauncherDialogProc(nullptr, web::WM_COMMAND, web::MAKEWPARAM(IDC_START_GAME, 0), 0);
  LauncherDialogProc(nullptr, web::WM_COMMAND, web::MAKEWPARAM(4242, 0), 0);
  EXPECT_EQ(g_shell.size(), 1u);
  EXPECT_EQ(folder_.Read("config.cfg"), kOld);
}

TEST_F(LauncherRoad, OtherMessagesAreNotHandled) {
  // A message the launcher does not handle returns 0 and creates no page host.
  EXPECT_EQ(LauncherDialogProc(nullptr, 0x0200, 0, 0), 0);
  EXPECT_EQ(g_pWebHost, nullptr);
}

TEST(WebHost, WithoutAWindowTheHostStillWorksAndSetsTheAddress) {
  CPWebHost* host = CreateWebHost();
  g_WebPageAddress.clear();
  // Without a window no control is made, but Create still sets g_WebPageAddress to
  // AdvertisingPageAddress().
  host->Create(nullptr);
  EXPECT_FALSE(host->HasControl());
  EXPECT_EQ(host->GetControlAddress(), "");
  EXPECT_EQ(g_WebPageAddress, AdvertisingPageAddress());
  // Events 1 and 2 are answered with 1 and event 3 with 0.
  EXPECT_EQ(host->OnEvent(1, 0, 0, 0), 1);
  EXPECT_EQ(host->OnEvent(2, 0, 0, 0), 1);
  EXPECT_EQ(host->OnEvent(3, 0, 0, 0), 0);
  // The host starts with one reference: AddRef gives 2, and the second Release reaches 0.
  EXPECT_EQ(host->AddRef(), 2);
  EXPECT_EQ(host->Release(), 1);
  EXPECT_EQ(host->Release(), 0);  // deleted here
}

TEST(WebHost, TheAdvertisingPageIsThePublishersUnlessChosen) {
  unsetenv("ZRV_ADVERT_PAGE");
  EXPECT_EQ(AdvertisingPageAddress(), "http://www.zorvane.example/splash/zorvane/pads.php");
  setenv("ZRV_ADVERT_PAGE", "file:///tmp/page.html", 1);
  EXPECT_EQ(AdvertisingPageAddress(), "file:///tmp/page.html");
  // An empty value counts as unset: the address falls back to kAdvertisingPageAddress. The
  // variable is unset again at the end for the tests that follow.
  setenv("ZRV_ADVERT_PAGE", "", 1);
  EXPECT_EQ(AdvertisingPageAddress(), kAdvertisingPageAddress);
  unsetenv("ZRV_ADVERT_PAGE");
}

}  // namespace

namespace {

// What the engine holds while the dialog is up: the road has prepared it.
struct EngineSeen {
  // Each flag records whether that global manager existed while the dialog was up.
  bool config = false, kernel = false, scripts = false, materials = false, resources = false, audio = false;
  bool animations = false;
  bool mainScript = false;
  bool gameData = false;
  // The text looked up under "greeting".
  std::string text;  // of "Data\strings.txt"
  // The script function tables as GetScriptFunctionTables returns them; the test checks the order
  // of the last three.
  std::vector<const SPScriptFunction*> tables;
  int32_t screenWidth = 0;
  size_t archives = 0;
};
EngineSeen g_seen;

// Runs where the real dialog would, so it sees the engine as LauncherMain prepared it. It returns
// IDC_EXIT, so no game starts and the settings are not rewritten.
web::INT_PTR InspectingDialog() {
  g_seen.config = g_pConfig != nullptr;
  g_seen.kernel = g_pKernel != nullptr;
  g_seen.scripts = g_pScriptManager != nullptr;
  g_seen.materials = g_pMaterialManager != nullptr;
  g_seen.resources = g_pResourceManager != nullptr;
  g_seen.audio = g_pAudio != nullptr;
  g_seen.animations = g_pAnimationCache != nullptr;
  // The main script is looked up only when a script manager exists, so a missing one gives
  // mainScript false instead of a crash.
  if (g_pScriptManager) {
    CPSmartPtr<CPLuaScript> script = g_pScriptManager->GetScript("main");
    g_seen.mainScript = script != nullptr;
  }
  g_seen.gameData = g_pGameDataManager != nullptr;
  if (g_pGameDataManager) g_seen.text = g_pGameDataManager->GetText("greeting");
  g_seen.tables = GetScriptFunctionTables();
  g_seen.screenWidth = cfg::screenWidth;
  g_seen.archives = g_PackArchives.size();
  return IDC_EXIT;
}

// Opens nothing and answers the launcher with the fixed value 42.
intptr_t IgnoringShell(const char*) { return 42; }

TEST(LauncherStartUp, PreparesArchivesSettingsAndScriptsBeforeTheDialog) {
  testsupport::TempFolder folder;
  folder.Write("config.cfg", "screenWidth = 1280\n");
  folder.Write("Data/Scripts/list.dat", "main t_system\n");
  folder.Write("Data/Scripts/main.lua", "while true do Update() end\n");
  // A file of that name that holds no archive; the test expects it to be counted in g_PackArchives
  // all the same.
  folder.Write("Data/game.dat", "not an archive");
  // The test expects "greeting" to give "Hello", so "~" parts the key from its text.
  folder.Write("Data/strings.txt", "greeting~Hello\n");
  g_seen = {};
  g_LauncherPlatform = {InspectingDialog, IgnoringShell};
  // With the defaults reset, a width of 1280 can only come from the file.
  cfg::ResetToDefaults();
  g_PackArchives.clear();

  EXPECT_EQ(LauncherMain(), 0);
  // Restored before any ASSERT below, so a failing check cannot leave the inspecting dialog in
  // place for later tests.
  g_LauncherPlatform = DefaultLauncherPlatform();

  EXPECT_TRUE(g_seen.config);
  EXPECT_TRUE(g_seen.kernel);
  EXPECT_TRUE(g_seen.scripts);
  EXPECT_TRUE(g_seen.materials);
  EXPECT_TRUE(g_seen.resources);
  EXPECT_TRUE(g_seen.audio);
  EXPECT_TRUE(g_seen.animations);
  EXPECT_TRUE(g_seen.mainScript);
  EXPECT_EQ(g_seen.screenWidth, 1280);
  // The racing game's data and its texts, and its tables after the engine's.
  EXPECT_TRUE(g_seen.gameData);
  EXPECT_EQ(g_seen.text, "Hello");
  // The engine's table comes third from last, then the racing game's main and race tables.
  ASSERT_GE(g_seen.tables.size(), 3u);
  EXPECT_EQ(g_seen.tables[g_seen.tables.size() - 3], GetEngineScriptFunctions());
  EXPECT_EQ(g_seen.tables[g_seen.tables.size() - 2], g_RacingMainScriptFunctions);
  EXPECT_EQ(g_seen.tables.back(), g_RacingRaceScriptFunctions);
  EXPECT_EQ(g_seen.archives, 1u);  // "game.dat" found, though it is no archive
  // The managers go with the launcher.
  EXPECT_EQ(g_pConfig, nullptr);
  EXPECT_EQ(g_pKernel, nullptr);
  EXPECT_EQ(g_pScriptManager, nullptr);
  EXPECT_EQ(g_pAudio, nullptr);
  EXPECT_EQ(g_pMaterialManager, nullptr);
  EXPECT_EQ(g_pResourceManager, nullptr);
  EXPECT_EQ(g_pGameDataManager, nullptr);
  EXPECT_EQ(g_pAnimationCache, nullptr);
  g_PackArchives.clear();
  cfg::ResetToDefaults();
}

// The launcher as the build lays it out: its scripts come from its own
// archive "Data\game1.dat", with no loose script beside it.
TEST(LauncherStartUp, FindsItsScriptsInTheBuiltArchive) {
  // The launcher's own archive as the build writes it under ZRV_BIN_DIR; without it the test stops
  // here.
  std::ifstream in(std::string(ZRV_BIN_DIR) + "/Data/game1.dat", std::ios::binary);
  ASSERT_TRUE(in) << "the launcher's archive is built with the launcher";
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testsupport::TempFolder folder;
  folder.Write("Data/game1.dat", archive);
  g_seen = {};
  g_LauncherPlatform = {InspectingDialog, IgnoringShell};
  g_PackArchives.clear();
  // As the launcher, the program looks for the launcher's archive; it is set back to the game
  // afterwards.
  SetProgram(EProgram::Launcher);

  // stderr is captured so that any "Script list" or "Script Error" message in it fails the test.
  testing::internal::CaptureStderr();
  EXPECT_EQ(LauncherMain(), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  g_LauncherPlatform = DefaultLauncherPlatform();
  SetProgram(EProgram::Game);

  EXPECT_EQ(g_seen.archives, 1u);
  EXPECT_TRUE(g_seen.mainScript);
  EXPECT_EQ(log.find("Script list"), std::string::npos) << log;
  EXPECT_EQ(log.find("Script Error"), std::string::npos) << log;
  g_PackArchives.clear();
  cfg::ResetToDefaults();
}

}  // namespace
