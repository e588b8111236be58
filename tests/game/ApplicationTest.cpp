// The game program in-process: its start-up order, a run of the kernel loop
// on the offscreen video driver, the teardown and what it writes, and the
// window procedure's table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "engine/input/NInput.h"
#include "engine/interface/PFontManager.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "game/PApplication.h"
#include "game/PEnemyDatabase.h"
#include "game/PGameData.h"
#include "game/PLevel.h"
#include "game/PWeaponsSystem.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFolder;

// Closes the game's window after a number of passes, as a player would.
class CloseAfter : public CPTask {
 public:
  // Priority 9999 places this task between the particles manager (9000) and the renderer (10000)
  // in the order that the first test expects.
  explicit CloseAfter(int passes) : passes_(passes) { SetPriority(9999); }
  int GetSize() const override { return 0; }
  std::string GetDescription() const override { return "CloseAfter"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  // Posts WM_CLOSE only on the pass where the count reaches passes_. After that the window
  // procedure kills every task, so the count stops at exactly passes_.
  void Update() override {
    if (++counted_ == passes_) win::PostMessage(g_pKernel->GetWindow(), win::WM_CLOSE, 0, 0);
  }
  // Static so that a test can still read the count after GameMain has destroyed the kernel and
  // this task.
  static int counted_;

 private:
  int passes_;
};
int CloseAfter::counted_ = 0;

// What the game looked like just before its loop, as LookAndCloseAfter100 saw it. The field
// reached stays false when GameMain skips the loop.
struct StartedGame {
  bool reached = false;
  std::vector<std::pair<std::string, int32_t>> tasks;
  bool managers = false;
  std::string title;
};
// Globals, because the hooks in g_GamePlatform are plain function pointers with no context to
// write into.
StartedGame g_started;
std::vector<std::string> g_opened;

// The second hook of g_GamePlatform. It records each active task's description and priority,
// checks that every manager pointer is set, and then adds a task that closes the window after 100
// passes.
void LookAndCloseAfter100() {
  g_started.reached = true;
  for (const auto& task : g_pKernel->GetActiveTasks())
    g_started.tasks.emplace_back(task->GetDescription(), task->GetPriority());
  g_started.managers = g_pConfig && g_pScriptManager && g_pMaterialManager && g_pEnemyDatabase &&
                       g_pAudio && g_pGameData && g_pRender && g_pGlobalTimer && g_pFontManager &&
                       g_pInput && g_pResourceManager && g_pParticles && g_pLevel && g_pWeapons;
  // Reset before the task is added, so a count left from an earlier run cannot reach 100 early.
  CloseAfter::counted_ = 0;
  g_pKernel->AddTask(CPSmartPtr<CPTask>(new CloseAfter(100)));
}

// What the game's last collection leaves queued (the renderer's block and
// its buffers) goes while the window and its device are still there.
void CollectEverything() {
  while (!g_PendingDeletes.empty()) CollectGarbage();
}

// The first hook of g_GamePlatform. It records each address the game asks to open, so a test can
// check that exactly one page was opened, and it returns 42.
intptr_t RecordAddress(const char* file) {
  g_opened.emplace_back(file);
  return 42;
}

// Two bindings written to Actions.cfg; without this file the input manager cannot start (see
// WithoutInputTheLoopIsSkipped).
constexpr char kActions[] = "fire;Fire;Space\nleft;Left;Left\n";

class GameProgram : public testing::Test {
 protected:
  // The offscreen driver lets the window and device be created without a display. The data files
  // are the least the start-up needs: a script list naming "main", a script that only calls
  // Update, one particle description and an empty weapons file.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    g_AppActive = true;
    g_started = {};
    g_opened.clear();
    g_GameArchive.clear();
    cfg::ResetToDefaults();
    g_GamePlatform = {RecordAddress, LookAndCloseAfter100};
    folder_.Write("Data/Scripts/list.dat", "main t_system\n");
    folder_.Write("Data/Scripts/main.lua", "while true do Update() end\n");
    folder_.Write("Actions.cfg", kActions);
    folder_.Write("Data/particles.dat", "trail star.tga simple.fx\n");
    folder_.Write("Data/weapons.dat", "");
  }
  // The default platform is restored first. Garbage is then collected before the window state is
  // reset, because queued render objects must go while their window still exists.
  void TearDown() override {
    g_GamePlatform = DefaultGamePlatform();
    CollectEverything();
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    g_GameArchive.clear();
    cfg::ResetToDefaults();
    g_AppActive = true;
  }
  TempFolder folder_;
};

TEST_F(GameProgram, StartsInOrderRunsUntilClosedAndTearsDown) {
  // Uneven spacing and the unknown key "splines" show that the loop rewrites the file from its own
  // settings instead of copying it.
  folder_.Write("config.cfg", "screenWidth=320\nscreenHeight = 240\nscreenBPP = 32\nsplines = 1\n");

  EXPECT_EQ(GameMain(), 0);

  ASSERT_TRUE(g_started.reached);
  EXPECT_TRUE(g_started.managers);
  // Ascending priority. The Lua task is named after the list entry "main".
  const std::vector<std::pair<std::string, int32_t>> expected = {{"CPGlobalTimer", 10},
                                                                 {"CPMusic", 12},
                                                                 {"CNInput", 12},
                                                                 {"CPLuaScript-main", 20},
                                                                 {"CPWeaponsSystem", 150},
                                                                 {"CPParticlesManager", 9000},
                                                                 {"CPRender", 10000}};
  EXPECT_EQ(g_started.tasks, expected);
  // Exactly 100: the close at pass 100 killed the task, so it never ran again.
  EXPECT_EQ(CloseAfter::counted_, 100);

  // Everything is gone again.
  EXPECT_EQ(g_pApplication, nullptr);
  EXPECT_EQ(g_pKernel, nullptr);
  EXPECT_EQ(g_pConfig, nullptr);
  EXPECT_EQ(g_pScriptManager, nullptr);
  EXPECT_EQ(g_pMaterialManager, nullptr);
  EXPECT_EQ(g_pEnemyDatabase, nullptr);
  EXPECT_EQ(g_pAudio, nullptr);
  EXPECT_EQ(g_pGameData, nullptr);
  EXPECT_EQ(g_pRender, nullptr);
  EXPECT_EQ(g_pFontManager, nullptr);
  EXPECT_EQ(g_pInput, nullptr);
  EXPECT_EQ(g_pResourceManager, nullptr);
  EXPECT_EQ(g_pParticles, nullptr);
  EXPECT_EQ(g_pLevel, nullptr);
  EXPECT_EQ(g_pWeapons, nullptr);

  // The loop wrote the settings back; the scores were saved; the page opened.
  EXPECT_EQ(folder_.Read("config.cfg"),
            "screenWidth = 320\nscreenHeight = 240\nscreenBPP = 32\nfullScreen = 0\nstatistic = 0\n"
            "bboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 8\nsoundVolume = 0.50\n"
            "musicVolume = 0.50\n");
  EXPECT_TRUE(folder_.Exists("Data/game.dat"));
  EXPECT_EQ(g_opened, std::vector<std::string>{kStatisticsPageAddress});
}

// A 100000 by 100000 window cannot be made, so the loop never starts. The teardown still saves the
// scores and opens the page.
TEST_F(GameProgram, WithoutAWindowTheLoopIsSkippedAndTheSettingsStayAsTheyWere) {
  const std::string settings = "screenWidth = 100000\nscreenHeight = 100000\n";
  folder_.Write("config.cfg", settings);
  EXPECT_EQ(GameMain(), 0);

  EXPECT_FALSE(g_started.reached);
  EXPECT_EQ(folder_.Read("config.cfg"), settings);  // only the loop writes it
  EXPECT_TRUE(folder_.Exists("Data/game.dat"));     // the teardown still saves
  EXPECT_EQ(g_opened, std::vector<std::string>{kStatisticsPageAddress});
  EXPECT_EQ(g_pKernel, nullptr);
  EXPECT_EQ(g_pScriptManager, nullptr);
}

TEST_F(GameProgram, WithoutInputTheLoopIsSkipped) {
  const std::string settings = "screenWidth = 320\nscreenHeight = 240\n";
  folder_.Write("config.cfg", settings);
  // Only the bindings are missing, so a failure of input alone must skip the loop.
  std::filesystem::remove(folder_.Path() / "Actions.cfg");  // input cannot start without it
  EXPECT_EQ(GameMain(), 0);

  EXPECT_FALSE(g_started.reached);
  EXPECT_EQ(folder_.Read("config.cfg"), settings);
  EXPECT_TRUE(folder_.Exists("Data/game.dat"));
  EXPECT_EQ(g_pKernel, nullptr);
  EXPECT_EQ(g_pInput, nullptr);
  EXPECT_EQ(g_pScriptManager, nullptr);
}

// A second TempFolder holding no loose scripts, so the script list and main script must come from
// the archive in zrv.dat.
TEST_F(GameProgram, DataThatIsNotLooseComesFromZrvDat) {
  TempFolder other;  // the scripts only inside the archive
  other.Write("config.cfg", "screenWidth = 320\nscreenHeight = 240\n");
  other.Write("Actions.cfg", kActions);
  CPPackArchiveWriter writer("Data");
  const std::string list = "main t_system\n", script = "while true do Update() end\n";
  // Archive entries use backslashes under the writer's "Data" root, giving
  // "Data\Scripts\list.dat".
  ASSERT_TRUE(writer.AddFile("Scripts\\list.dat", std::vector<uint8_t>(list.begin(), list.end())));
  ASSERT_TRUE(writer.AddFile("Scripts\\main.lua", std::vector<uint8_t>(script.begin(), script.end())));
  std::vector<uint8_t> archive;
  ASSERT_TRUE(writer.Build(archive));
  other.Write("zrv.dat", archive);

  EXPECT_EQ(GameMain(), 0);

  ASSERT_TRUE(g_started.reached);
  ASSERT_GE(g_started.tasks.size(), 4u);
  // Index 3 is the place the first test gives the Lua task, after the timer, the music and the
  // input.
  EXPECT_EQ(g_started.tasks[3], (std::pair<std::string, int32_t>("CPLuaScript-main", 20)));
}

// The window procedure with a kernel and its timer, and no renderer.
class WindowProcedure : public testing::Test {
 protected:
  // A kernel whose only task is the timer. Because of that, the active and suspended lists show
  // the timer's state directly.
  void SetUp() override {
    win::testing::ResetMessages();
    g_AppActive = true;
    kernel_ = new CPKernel();
    timer_ = new CPGlobalTimer();
    timer_->SetPriority(10);
    ASSERT_TRUE(kernel_->AddTask(CPSmartPtr<CPTask>(timer_.Get())));
  }
  // The test's reference to the timer is dropped before the kernel is deleted, and CollectGarbage
  // then frees whatever the deletion queued.
  void TearDown() override {
    timer_ = nullptr;
    delete kernel_;
    CollectGarbage();
    win::testing::ResetMessages();
    g_AppActive = true;
  }
  bool TimerActive() const { return !kernel_->GetActiveTasks().empty(); }
  bool TimerSuspended() const { return !kernel_->GetSuspendedTasks().empty(); }

  CPKernel* kernel_ = nullptr;
  CPSmartPtr<CPGlobalTimer> timer_;
};

// The steps run in sequence on one kernel, so each expected state depends on the steps before it.
// For example, WA_CLICKACTIVE after WA_ACTIVE still leaves the game inactive.
TEST_F(WindowProcedure, MinimisingAndActivationSuspendAndResumeTheTimer) {
  struct Step {
    UINT message;
    win::WPARAM wParam;
    bool active;  // g_AppActive and the timer running afterwards
  } steps[] = {
      {win::WM_SIZE, win::SIZE_MINIMIZED, false},
      {win::WM_SIZE, win::SIZE_RESTORED, true},
      {win::WM_SIZE, win::SIZE_MAXHIDE, false},
      {win::WM_SIZE, 2 /* maximised */, true},
      {win::WM_ACTIVATE, win::WA_INACTIVE, false},
      {win::WM_ACTIVATE, win::WA_ACTIVE, true},
      {win::WM_ACTIVATE, win::WA_CLICKACTIVE, false},  // a click leaves the game inactive
      {win::WM_ACTIVATE, win::WA_ACTIVE | 0x10000, false},  // activated while minimised
      {win::WM_ACTIVATE, win::WA_ACTIVE, true},
  };
  for (const Step& s : steps) {
    // Names the failing message and wParam in hex.
    SCOPED_TRACE(testing::Message() << std::hex << s.message << " " << s.wParam);
    // The window handle is null; the procedure works only on the global kernel and g_AppActive.
    MainWindowProc(nullptr, s.message, s.wParam, 0);
    EXPECT_EQ(g_AppActive, s.active);
    EXPECT_EQ(TimerActive(), s.active);
    EXPECT_EQ(TimerSuspended(), !s.active);
  }
}

TEST_F(WindowProcedure, ClosingPostsQuitAndKillsEveryTask) {
  for (UINT message : {win::WM_CLOSE, win::WM_DESTROY}) {
    // Cleared on each round so that PeekMessage sees only the WM_QUIT posted by this message.
    win::testing::ResetMessages();
    EXPECT_EQ(MainWindowProc(nullptr, message, 0, 0), 0);
    EXPECT_TRUE(timer_->IsDead());
    win::MSG msg;
    ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(msg.message, win::WM_QUIT);
  }
}

// Minimising first suspends the timer. Closing must still kill the suspended task, or RunPass
// would keep returning true.
TEST_F(WindowProcedure, ClosingWhileMinimisedStillEndsTheLoop) {
  MainWindowProc(nullptr, win::WM_SIZE, win::SIZE_MINIMIZED, 0);
  MainWindowProc(nullptr, win::WM_CLOSE, 0, 0);
  int passes = 0;
  while (kernel_->RunPass() && passes < 10) ++passes;
  EXPECT_LT(passes, 10);
}

TEST_F(WindowProcedure, TheCursorIsHiddenAndOtherMessagesGoToTheDefault) {
  // WM_SETCURSOR returns 1, while WM_NULL falls through to the default procedure and returns 0.
  // Neither message touches the timer.
  EXPECT_EQ(MainWindowProc(nullptr, win::WM_SETCURSOR, 0, 0), 1);
  EXPECT_EQ(MainWindowProc(nullptr, win::WM_NULL, 0, 0), 0);
  EXPECT_TRUE(TimerActive());
}

}  // namespace
