#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/input/NInput.h"
#include "engine/interface/PPointerEvents.h"
#include "platform/input/Events.h"
#include "tests/engine/script/ScriptFixture.h"

namespace {

using scripttest::Records;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Texts = std::vector<std::string>;

constexpr uint8_t kLCtrl = 0x1D;
constexpr uint8_t kA = 0x1E;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kUp = 0xC8;

// The script that listens: it hears both "action_listener" and "mouse", so
// its record shows the order in which the commands of a frame were sent.
CPLuaScript* g_listener = nullptr;

// The interfaces' side: each pointer event is recorded with the number of
// commands the listener had waiting when it came.
std::string Waiting() {
  return std::to_string(g_listener ? g_listener->GetQueue().size() : 0);
}
void RecordPointer(const char* what, int button, float x, float y) {
  char text[96];
  if (button < 0)
    std::snprintf(text, sizeof text, "pointer %s %g,%g after %s", what, x, y, Waiting().c_str());
  else
    std::snprintf(text, sizeof text, "pointer %s %d %g,%g after %s", what, button, x, y, Waiting().c_str());
  Records().push_back(text);
}
void OnMove(float x, float y) {
  RecordPointer("move", -1, x, y);
}
void OnDown(int button, float x, float y) {
  RecordPointer("down", button, x, y);
}
void OnUp(int button, float x, float y) {
  RecordPointer("up", button, x, y);
}

constexpr const char* kActions =
    "fire;Fire;LCtrl\r\n"
    "up;Move up;Up\r\n"
    "jump;Jump;Space;false\r\n";

int g_window;  // stands for the game's window

class InputTask : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    input::ResetInputState();
    cfg::ResetToDefaults();
    SetPointerHandlers({OnMove, OnDown, OnUp});
    kernel->SetWindow(reinterpret_cast<win::HWND>(&g_window), nullptr);
    WriteActions(kActions);
    WriteScript("listener", scripttest::kCommandReader);
    WriteList("listener t_system action_listener mouse\n");
    manager = new CPScriptManager;
    ASSERT_TRUE(manager->LoadList());
    listener = manager->GetScript("listener");
    listener->SetPriority(20);
    ASSERT_TRUE(kernel->AddTask(listener));
    g_listener = listener.Get();
  }
  void TearDown() override {
    SetPointerHandlers({});
    g_listener = nullptr;
    listener = nullptr;
    task = nullptr;
    delete manager;
    ScriptTest::TearDown();
    EXPECT_EQ(g_pInput, nullptr);
    input::ResetInputState();
    cfg::ResetToDefaults();
  }

  void WriteActions(const std::string& text) {
    folder.Write("Actions.cfg", text);
    win::ClearPathCache();
  }

  // Makes the input task and adds it as the game does; the log of the start
  // goes to `log`.
  bool StartInput(std::string* log = nullptr) {
    if (!task) task = new CNInput;
    task->SetPriority(CNInput::kPriority);
    testing::internal::CaptureStderr();
    const bool added = kernel->AddTask(task);
    const std::string text = testing::internal::GetCapturedStderr();
    if (log) *log = text;
    return added;
  }

  // One kernel pass; what the interfaces and the listener saw in it.
  Texts Pass() {
    Records().clear();
    kernel->RunPass();
    return Records();
  }

  std::pair<int, int> Cursor() const {
    int x = -1, y = -1;
    task->GetMousePosition(x, y);
    return {x, y};
  }

  CPScriptManager* manager = nullptr;
  CPSmartPtr<CPLuaScript> listener;
  CPSmartPtr<CNInput> task;
};

// ---- start ------------------------------------------------------------------

TEST_F(InputTask, StartsWithBothDevicesAcquiredAsTheOneInputObject) {
  ASSERT_TRUE(StartInput());
  EXPECT_EQ(g_pInput, task.Get());
  EXPECT_TRUE(task->IsRunning());
  EXPECT_EQ(task->GetDescription(), "CNInput");
  EXPECT_EQ(task->GetTaskType(), TASK_SYSTEM);
  ASSERT_TRUE(task->GetKeyboard());
  ASSERT_TRUE(task->GetMouse());
  EXPECT_TRUE(task->GetKeyboard()->IsAcquired());
  EXPECT_FALSE(task->GetKeyboard()->IsExclusive());
  EXPECT_TRUE(task->GetMouse()->IsAcquired());
  EXPECT_TRUE(task->GetMouse()->IsExclusive());
  EXPECT_TRUE(task->GetKeyActions());
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  // It runs before the script that listens.
  EXPECT_EQ(kernel->GetActiveTasks().front().Get(), task.Get());
}

TEST_F(InputTask, DoesNotStartWithoutTheBindingsFile) {
  std::filesystem::remove(folder.Path() / "Actions.cfg");
  win::ClearPathCache();
  std::string log;
  EXPECT_FALSE(StartInput(&log));
  EXPECT_FALSE(task->IsRunning());
  EXPECT_EQ(task->GetKeyboard(), nullptr);  // no device was made
  EXPECT_EQ(task->GetMouse(), nullptr);
  EXPECT_THAT(log, HasSubstr("Actions.cfg"));
  EXPECT_EQ(kernel->GetActiveTasks().size(), 1u);  // only the listener
}

TEST_F(InputTask, DoesNotStartWhenTheDevicesCannotBeMadeAndCanStartLater) {
  kernel->SetWindow(nullptr, nullptr);  // no window to cooperate with
  std::string log;
  EXPECT_FALSE(StartInput(&log));
  EXPECT_FALSE(task->IsRunning());
  EXPECT_THAT(log, HasSubstr("DXError if Input\\NInput on line "));
  // DIERR_INVALIDPARAM is E_INVALIDARG's code, and the one table of result
  // codes names it so.
  EXPECT_THAT(log, HasSubstr("\nE_INVALIDARG\n"));
  EXPECT_EQ(task->GetMouse(), nullptr);  // the keyboard failed first

  // Once there is a window the same object starts; what the failed start
  // made is given back first.
  kernel->SetWindow(reinterpret_cast<win::HWND>(&g_window), nullptr);
  EXPECT_TRUE(StartInput());
  EXPECT_TRUE(task->GetMouse()->IsAcquired());
}

TEST_F(InputTask, ARunningTaskRefusesASecondStartAndKeepsItsDevices) {
  ASSERT_TRUE(StartInput());
  input::IDirectInputDevice8* mouse = task->GetMouse();
  EXPECT_FALSE(task->Start());
  EXPECT_EQ(task->GetMouse(), mouse);
}

TEST_F(InputTask, StartsWhileTheWindowIsInTheBackgroundAndTakesTheDevicesWhenItComesForward) {
  input::InjectFocus(false);
  ASSERT_TRUE(StartInput());
  EXPECT_FALSE(task->GetKeyboard()->IsAcquired());
  EXPECT_THAT(Pass(), IsEmpty());

  input::InjectFocus(true);
  input::InjectKey(kLCtrl, true);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:1"));
  EXPECT_TRUE(task->GetKeyboard()->IsAcquired());
  EXPECT_TRUE(task->GetMouse()->IsAcquired());
}

TEST_F(InputTask, ReleasingTheLastReferenceFreesTheDevicesAndTheGlobal) {
  ASSERT_TRUE(StartInput());
  task = nullptr;
  kernel->KillAllTasks();
  Pass();  // the kernel drops its reference; the object goes at the pass's end
  EXPECT_EQ(g_pInput, nullptr);
}

// ---- keys -------------------------------------------------------------------

TEST_F(InputTask, BoundKeysSendTheirActionOnceOnEachEdge) {
  ASSERT_TRUE(StartInput());
  EXPECT_THAT(Pass(), IsEmpty());  // no releases in the first frame

  input::InjectKey(kLCtrl, true);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:1"));
  EXPECT_THAT(Pass(), IsEmpty());  // held
  EXPECT_THAT(Pass(), IsEmpty());
  input::InjectKey(kLCtrl, false);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:0"));
  EXPECT_THAT(Pass(), IsEmpty());

  // A key without a binding says nothing.
  input::InjectKey(kA, true);
  EXPECT_THAT(Pass(), IsEmpty());
  input::InjectKey(kA, false);
  EXPECT_THAT(Pass(), IsEmpty());

  // Down and up again between two frames: no edge seen.
  input::InjectKey(kLCtrl, true);
  input::InjectKey(kLCtrl, false);
  EXPECT_THAT(Pass(), IsEmpty());
}

TEST_F(InputTask, KeysOfOneFrameGoInScanCodeOrder) {
  ASSERT_TRUE(StartInput());
  input::InjectKey(kUp, true);
  input::InjectKey(kSpace, true);
  input::InjectKey(kLCtrl, true);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:1", "key_action:jump:1", "key_action:up:1"));
  input::InjectKey(kSpace, false);
  input::InjectKey(kUp, false);
  input::InjectKey(kLCtrl, false);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:0", "key_action:jump:0", "key_action:up:0"));
}

struct BindingCase {
  const char* line;
  uint8_t key;
  const char* sent;  // "" for nothing
};
void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}
class InputTaskBinding : public InputTask, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(InputTaskBinding, TheLineDecidesWhatTheKeySends) {
  WriteActions(GetParam().line);
  ASSERT_TRUE(StartInput());
  input::InjectKey(GetParam().key, true);
  const Texts sent = Pass();
  if (*GetParam().sent)
    EXPECT_THAT(sent, ElementsAre(GetParam().sent));
  else
    EXPECT_THAT(sent, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InputTaskBinding,
    ::testing::Values(BindingCase{"fire;any title;LCtrl", kLCtrl, "key_action:fire:1"},
                      BindingCase{"fire;Fire;lctrl", kLCtrl, ""},  // names are compared exactly
                      // The game reads the key field as a name, also when the
                      // launcher marked it as a number.
                      BindingCase{"fire;Fire;29;true", kLCtrl, ""},
                      BindingCase{"\"fire;now\";Fire;Space", kSpace, "key_action:fire;now:1"},
                      BindingCase{"fire;Fire;Space\njump;Jump;Space", kSpace, "key_action:jump:1"}));

TEST_F(InputTask, WithKeyActionsOffKeysAreSilentButTheMouseIsNot) {
  ASSERT_TRUE(StartInput());
  task->SetKeyActions(false);
  input::InjectKey(kLCtrl, true);
  input::InjectMouseButton(0, true);
  input::InjectMouseButton(1, true);
  EXPECT_THAT(Pass(),
              ElementsAre("pointer down 0 0,0 after 0", "pointer down 1 0,0 after 1", "key_action:fire:1"));
  input::InjectKey(kLCtrl, false);
  input::InjectMouseButton(0, false);
  EXPECT_THAT(Pass(), ElementsAre("pointer up 0 0,0 after 0", "key_action:fire:0"));

  // A release that happened while the flag was off is not sent later.
  task->SetKeyActions(true);
  EXPECT_THAT(Pass(), IsEmpty());
  input::InjectKey(kLCtrl, true);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:1"));
}

// ---- mouse ------------------------------------------------------------------

TEST_F(InputTask, TheLeftButtonFiresLikeItsKey) {
  ASSERT_TRUE(StartInput());
  input::InjectMouseButton(0, true);
  EXPECT_THAT(Pass(), ElementsAre("pointer down 0 0,0 after 0", "key_action:fire:1"));
  EXPECT_THAT(Pass(), IsEmpty());  // held
  input::InjectMouseButton(0, false);
  EXPECT_THAT(Pass(), ElementsAre("pointer up 0 0,0 after 0", "key_action:fire:0"));
}

TEST_F(InputTask, TheOtherButtonsReachOnlyTheInterfaces) {
  ASSERT_TRUE(StartInput());
  input::InjectMouseButton(1, true);
  input::InjectMouseButton(2, true);
  input::InjectMouseButton(3, true);  // the side button does nothing
  EXPECT_THAT(Pass(), ElementsAre("pointer down 1 0,0 after 0", "pointer down 2 0,0 after 0"));
  input::InjectMouseButton(2, false);
  input::InjectMouseButton(1, false);
  input::InjectMouseButton(3, false);
  EXPECT_THAT(Pass(), ElementsAre("pointer up 1 0,0 after 0", "pointer up 2 0,0 after 0"));
}

TEST_F(InputTask, AFrameWithMotionAndAPressKeepsItsOrder) {
  ASSERT_TRUE(StartInput());
  input::InjectMouseMotion(5, 7);
  input::InjectMouseButton(0, true);
  // The press at the new position, "fire,1", "move", then the pointer move.
  EXPECT_THAT(Pass(), ElementsAre("pointer down 0 5,7 after 0", "pointer move 5,7 after 2",
                                  "key_action:fire:1", "move:5:7"));
  EXPECT_EQ(Cursor(), std::make_pair(5, 7));
}

TEST_F(InputTask, TheWheelMovesNothing) {
  ASSERT_TRUE(StartInput());
  input::InjectMouseWheel(2);
  EXPECT_THAT(Pass(), IsEmpty());
}

TEST_F(InputTask, TheCursorStaysOnTheScreenWhileMoveCarriesTheRawMotion) {
  ASSERT_TRUE(StartInput());
  input::InjectMouseMotion(5000, 0);
  EXPECT_THAT(Pass(), ElementsAre("pointer move 639,0 after 1", "move:5000:0"));
  EXPECT_EQ(Cursor(), std::make_pair(639, 0));

  // Against the edge the cursor stays: the scripts still hear the motion,
  // the interfaces hear nothing.
  input::InjectMouseMotion(10, 0);
  EXPECT_THAT(Pass(), ElementsAre("move:10:0"));

  // The screen size is read every frame.
  cfg::screenHeight = 200;
  input::InjectMouseMotion(-10000, 300);
  EXPECT_THAT(Pass(), ElementsAre("pointer move 0,199 after 1", "move:-10000:300"));
  EXPECT_EQ(Cursor(), std::make_pair(0, 199));

  // After the screen shrinks the cursor is held only in the direction it moves.
  input::InjectMouseMotion(600, 0);
  Pass();
  cfg::screenWidth = 320;
  input::InjectMouseMotion(-1, 0);
  Pass();
  EXPECT_EQ(Cursor(), std::make_pair(599, 199));
  input::InjectMouseMotion(1, 0);
  Pass();
  EXPECT_EQ(Cursor(), std::make_pair(319, 199));
}

TEST_F(InputTask, AHugeMotionDoesNotOverflowTheCursor) {
  ASSERT_TRUE(StartInput());
  input::InjectMouseMotion(2147483647, 2147483647);
  Pass();
  EXPECT_EQ(Cursor(), std::make_pair(639, 479));
  input::InjectMouseMotion(-2147483647 - 1, 0);
  Pass();
  EXPECT_EQ(Cursor(), std::make_pair(0, 479));
}

TEST_F(InputTask, WithoutInterfacesTheCommandsStillGo) {
  SetPointerHandlers({});
  ASSERT_TRUE(StartInput());
  input::InjectMouseMotion(3, 4);
  input::InjectMouseButton(0, true);
  EXPECT_THAT(Pass(), ElementsAre("key_action:fire:1", "move:3:4"));
}

// ---- losing the devices ----------------------------------------------------

TEST_F(InputTask, LostDevicesAreTakenBackAndHeldInputIsReleasedThen) {
  ASSERT_TRUE(StartInput());
  input::InjectKey(kLCtrl, true);
  input::InjectMouseButton(0, true);
  EXPECT_THAT(Pass(), ElementsAre("pointer down 0 0,0 after 0", "key_action:fire:1", "key_action:fire:1"));

  // The window loses the focus: the devices are taken away, nothing can be
  // read, and nothing is made up.
  input::InjectFocus(false);
  EXPECT_THAT(Pass(), IsEmpty());
  EXPECT_FALSE(task->GetMouse()->IsAcquired());
  EXPECT_FALSE(task->GetKeyboard()->IsAcquired());
  input::InjectMouseMotion(30, 30);  // lost with the device
  EXPECT_THAT(Pass(), IsEmpty());

  // The focus comes back: the next frame acquires both and reads that key
  // and button went up meanwhile.
  input::InjectFocus(true);
  EXPECT_THAT(Pass(), ElementsAre("pointer up 0 0,0 after 0", "key_action:fire:0", "key_action:fire:0"));
  EXPECT_TRUE(task->GetMouse()->IsAcquired());
  EXPECT_TRUE(task->GetKeyboard()->IsAcquired());
  input::InjectMouseMotion(4, 0);
  EXPECT_THAT(Pass(), ElementsAre("pointer move 4,0 after 1", "move:4:0"));
}

TEST_F(InputTask, AnInactiveApplicationGivesTheDevicesUp) {
  ASSERT_TRUE(StartInput());
  g_AppActive = false;
  task->AcquireDevices();
  EXPECT_FALSE(task->GetMouse()->IsAcquired());
  EXPECT_FALSE(task->GetKeyboard()->IsAcquired());
  EXPECT_THAT(Pass(), IsEmpty());  // the kernel runs no task meanwhile
  g_AppActive = true;
  input::InjectKey(kSpace, true);
  EXPECT_THAT(Pass(), ElementsAre("key_action:jump:1"));
  EXPECT_TRUE(task->GetMouse()->IsAcquired());
}

// ---- the launcher's object ---------------------------------------------------

TEST(InputObject, TheLauncherCursorIsItsFloatCursorTruncated) {
  SetProgram(EProgram::Launcher);
  {
    CNInput launcherInput;
    launcherInput.GetBindings().SetMousePosition(12.9f, 7.2f);
    int x = 0, y = 0;
    launcherInput.GetMousePosition(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(launcherInput.GetBindings().Program(), EProgram::Launcher);
  }
  EXPECT_EQ(g_pInput, nullptr);
  SetProgram(EProgram::Game);
}

}  // namespace
