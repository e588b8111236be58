// The whole demo game in this process, as a player would run it: the built
// game folder (its archive, loose data, settings and bindings) copied into a
// private folder, the game started through its own entry on the offscreen
// driver, and a driver task that runs in every kernel pass between the timer
// (10) and input (12). The driver injects the player's keys and mouse through
// the input layer, so the input task turns them into the same commands a
// real keyboard would, and works through a list of steps: each waits for a
// condition on the game's own objects or pixels, with a deadline counted in
// passes. The timer reads a clock that moves by exactly one sixtieth of a
// second per pass, so a run is the same on a fast and on a loaded machine.
//
// What a step checks, it sees after the previous pass was drawn; what it
// injects, the input task reads in the same pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/files/PPackArchive.h"
#include "engine/input/NInput.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PWindow.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "game/PApplication.h"
#include "game/PLevel.h"
#include "platform/input/Events.h"
#include "platform/win/Files.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/support/TempFolder.h"

namespace demogame {

// ---- the fixed frame time --------------------------------------------------

// A performance counter of 60 counts a second that moves by one count each
// time it is read: the timer reads it once per pass (and once when it starts
// or resumes), so every frame lasts exactly 1/60 s.
inline int64_t g_fakeCount = 0;
inline constexpr int64_t kFramesPerSecond = 60;

inline SPTimerClock FixedFrameClock() {
  return SPTimerClock{[](int64_t* frequency) {
                        *frequency = kFramesPerSecond;
                        return true;
                      },
                      [](int64_t* count) {
                        *count = ++g_fakeCount;
                        return true;
                      },
                      []() { return static_cast<uint32_t>(g_fakeCount * 1000 / kFramesPerSecond); }};
}

// ---- pictures --------------------------------------------------------------

struct Image {
  int width = 0;
  int height = 0;
  std::vector<gfx::D3DCOLOR> pixels;  // 0xFFRRGGBB, top row first

  bool Empty() const { return pixels.empty(); }
  gfx::D3DCOLOR At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The last frame drawn.
inline Image Snapshot() {
  Image image;
  gfx::UINT w = 0, h = 0;
  if (!g_pRender || g_pRender->GetDevice()->ReadBackBuffer(&image.pixels, &w, &h) != gfx::D3D_OK) return {};
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  for (gfx::D3DCOLOR& p : image.pixels) p |= 0xFF000000u;
  return image;
}

// A rectangle of pixels, clipped to the picture.
struct Box {
  int x0, y0, x1, y1;  // x1 and y1 excluded
};

// Every pixel of the box for which `test` holds.
template <typename Test>
int CountPixels(const Image& image, Box box, Test test) {
  int count = 0;
  for (int y = std::max(box.y0, 0); y < std::min(box.y1, image.height); ++y)
    for (int x = std::max(box.x0, 0); x < std::min(box.x1, image.width); ++x)
      if (test(image.At(x, y))) ++count;
  return count;
}

inline size_t CountColours(const Image& image, Box box) {
  std::set<gfx::D3DCOLOR> colours;
  CountPixels(image, box, [&](gfx::D3DCOLOR c) {
    colours.insert(c);
    return true;
  });
  return colours.size();
}

// Pixels of the box that differ between two pictures of one size.
inline int CountDifferences(const Image& a, const Image& b, Box box) {
  if (a.width != b.width || a.height != b.height) return box.x1 * box.y1;
  int count = 0;
  for (int y = std::max(box.y0, 0); y < std::min(box.y1, a.height); ++y)
    for (int x = std::max(box.x0, 0); x < std::min(box.x1, a.width); ++x)
      if (a.At(x, y) != b.At(x, y)) ++count;
  return count;
}

inline Box Whole(const Image& image) {
  return {0, 0, image.width, image.height};
}

// ---- the game's objects ------------------------------------------------------

// The screen loaded from the layout of that name while it is in the scene.
inline CPInterface* ActiveScreen(const std::string& layoutName) {
  for (CPInterface* screen : g_Interfaces)
    if (screen->IsActive() && screen->GetName() == layoutName) return screen;
  return nullptr;
}

// The names of the screens in the scene, for failure messages.
inline std::string ActiveScreens() {
  std::string names;
  for (CPInterface* screen : g_Interfaces)
    if (screen->IsActive()) names += (names.empty() ? "" : ", ") + screen->GetName();
  return names.empty() ? "none" : names;
}

// The player's score, lives and level state while a level exists.
inline int32_t Score() {
  return g_pLevel ? g_pLevel->score : 0;
}
inline int32_t Lives() {
  return g_pLevel ? g_pLevel->lives : 0;
}
inline bool Playing() {
  return g_pLevel && !g_pLevel->IsStopped() && g_pLevel->GetPlayer();
}

// The box of window pixels that the laid-out text of that name covers
// (empty when the screen has no such text or it is empty).
inline Box TextBox(CPInterface* screen, const std::string& textName) {
  SPInterfaceText* text = screen ? screen->FindText(textName) : nullptr;
  if (!text || !text->object || text->object->modelVertices.empty()) return {0, 0, 0, 0};
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const SPVertex& v : text->object->modelVertices) {
    x0 = std::min(x0, v.x), y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
  }
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1) + 1, static_cast<int>(y1) + 1};
}

// Does the text of that name on the screen show exactly `expected`? The test
// lays the expected text out in the text's own font at its own place and
// compares the glyph quads.
inline bool ShowsText(CPInterface* screen, const std::string& textName, const std::string& expected) {
  if (!screen || !g_pFontManager) return false;
  SPInterfaceText* text = screen->FindText(textName);
  if (!text || !text->object) return false;
  CPSmartPtr<CPGameObject> want(new CPGameObject("expected"));
  g_pFontManager->LayoutText(want, text->x, text->y, text->font, expected);
  const std::vector<SPVertex>& got = text->object->modelVertices;
  if (got.size() != want->modelVertices.size() || got.empty()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    const SPVertex& a = got[i];
    const SPVertex& b = want->modelVertices[i];
    if (a.x != b.x || a.y != b.y || a.u != b.u || a.v != b.v) return false;
  }
  return true;
}

// The scan code that "Actions.cfg" binds to the action (the last key its
// lines name). An action without a key fails the test: the content and the
// test disagree.
inline int KeyOf(const std::string& action) {
  const SPActionBinding* binding = g_pInput ? g_pInput->GetBindings().ActionMap().Find(action) : nullptr;
  if (binding && binding->bound) return binding->keyCode;
  static std::set<std::string> reported;
  if (reported.insert(action).second)
    ADD_FAILURE() << "\"Actions.cfg\" binds no key to the action " << action;
  return -1;
}

// ---- the player's hands ------------------------------------------------------

// Keys held down by the test, so that a run can let go of all of them.
inline std::set<int> g_heldKeys;

inline void Press(int scanCode) {
  if (scanCode <= 0 || !g_heldKeys.insert(scanCode).second) return;
  input::InjectKey(static_cast<uint8_t>(scanCode), true);
}
inline void Release(int scanCode) {
  if (g_heldKeys.erase(scanCode) == 0) return;
  input::InjectKey(static_cast<uint8_t>(scanCode), false);
}
inline void ReleaseAll() {
  for (int code : std::set<int>(g_heldKeys)) Release(code);
}
inline void PressAction(const std::string& action) {
  Press(KeyOf(action));
}
inline void ReleaseAction(const std::string& action) {
  Release(KeyOf(action));
}

// Moves the pointer (relative motion, as the mouse gives it) onto the point.
inline void PointAt(int x, int y) {
  if (!g_pInput) return;
  int cx = 0, cy = 0;
  g_pInput->GetMousePosition(cx, cy);
  if (x != cx || y != cy) input::InjectMouseMotion(x - cx, y - cy);
}

// The centre of the window or button of that name on the screen, in window
// pixels; false when the screen has no such window.
inline bool CentreOf(CPInterface* screen, const std::string& windowName, int* x, int* y) {
  if (!screen) return false;
  CPWindow* window = screen->FindWindow(windowName);
  if (!window) return false;
  const SPVertex* v = window->GetVertices();
  *x = static_cast<int>((v[0].x + v[2].x) / 2);
  *y = static_cast<int>((v[0].y + v[2].y) / 2);
  return true;
}

// ---- steps -------------------------------------------------------------------

// One thing the run waits for. `enter` runs once, in the pass the step
// begins; `each` runs in every pass of the step, that one included (keys
// held, pointer moved); `done` is asked from the next pass on, and the step
// fails when it still does not hold `deadline` passes after it began.
struct Step {
  std::string what;
  std::function<bool()> done;
  int deadline = 600;
  std::function<void()> enter = nullptr;
  std::function<void()> each = nullptr;
};

// What a step does while it waits, or the state it needs (no wait).
inline Step Do(std::string what, std::function<void()> action) {
  return Step{std::move(what), [] { return true; }, 1, std::move(action), nullptr};
}

// Goes on for a set number of passes, doing `each` in every one.
inline Step For(std::string what, int passes, std::function<void()> each = nullptr) {
  auto count = std::make_shared<int>(0);
  return Step{std::move(what), [count, passes] { return ++*count >= passes; }, passes + 1,
              [count] { *count = 0; }, std::move(each)};
}

// Holds the action's key until `done` holds.
inline Step HoldAction(const std::string& action, std::string what, std::function<bool()> done,
                       int deadline = 600) {
  return Step{std::move(what), std::move(done), deadline, [action] { PressAction(action); }, nullptr};
}

// Taps the action's key until `done` holds: pressed in one pass, let go in
// the next, again and again, as a player taps a key that a screen has not
// taken yet. `done` is asked in the pass after each press, before the key
// is let go, so a screen that takes the key is never given a second tap.
inline Step TapUntil(const std::string& action, std::string what, std::function<bool()> done,
                     int deadline = 600) {
  return Step{std::move(what),
              [action, done = std::move(done)] {
                if (!done()) return false;
                ReleaseAction(action);
                return true;
              },
              deadline, nullptr,
              [action] {
                const int key = KeyOf(action);
                if (g_heldKeys.count(key))
                  Release(key);
                else
                  Press(key);
              }};
}

// Moves the pointer onto the button of the screen and clicks it with the left
// button (pressed for one pass, released in the next).
inline std::vector<Step> ClickButton(const std::string& screen, const std::string& button) {
  const std::string what = "click " + screen + " \"" + button + "\"";
  return {Step{what + ": the screen with the button",
               [screen, button] {
                 int x, y;
                 return CentreOf(ActiveScreen(screen), button, &x, &y);
               },
               600},
          Step{what + ": pointer on it",
               [screen, button] {
                 CPWindow* b = ActiveScreen(screen) ? ActiveScreen(screen)->GetHovered() : nullptr;
                 return b && b->name == button;
               },
               30,
               [screen, button] {
                 int x = 0, y = 0;
                 CentreOf(ActiveScreen(screen), button, &x, &y);
                 PointAt(x, y);
               }},
          Do(what + ": press", [] { input::InjectMouseButton(0, true); }),
          Do(what + ": release", [] { input::InjectMouseButton(0, false); })};
}

// ---- the run -----------------------------------------------------------------

struct RunResult {
  std::string log;                    // what the game wrote to its log
  std::vector<std::string> failures;  // steps that missed their deadline
  int passes = 0;                     // kernel passes the driver saw
  bool allStepsDone = false;
};

namespace detail {

struct RunState {
  std::vector<Step> steps;
  size_t current = 0;
  int stepStart = 0;
  bool entered = false;
  bool closed = false;
  RunResult* result = nullptr;
};
inline RunState* g_run = nullptr;

inline void Close() {
  if (g_run->closed) return;
  g_run->closed = true;
  ReleaseAll();
  win::PostMessage(g_pKernel->GetWindow(), win::WM_CLOSE, 0, 0);
}

class Driver : public CPTask {
 public:
  Driver() { SetPriority(11); }
  int GetSize() const override { return 0; }
  std::string GetDescription() const override { return "DemoGameDriver"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  void Update() override {
    RunState& run = *g_run;
    const int pass = ++run.result->passes;
    if (run.closed) return;
    while (run.current < run.steps.size()) {
      Step& step = run.steps[run.current];
      if (!run.entered) {
        run.entered = true;
        run.stepStart = pass;
        if (step.enter) step.enter();
        if (step.each) step.each();
        return;
      }
      if (step.done()) {
        // The next step begins in this same pass.
        ++run.current;
        run.entered = false;
        continue;
      }
      if (pass - run.stepStart >= step.deadline) {
        run.result->failures.push_back("step " + std::to_string(run.current + 1) + " \"" + step.what +
                                       "\" not done within " + std::to_string(step.deadline) +
                                       " passes (pass " + std::to_string(pass) +
                                       "; screens in the scene: " + ActiveScreens() + ")");
        Close();
        return;
      }
      if (step.each) step.each();
      return;
    }
    run.result->allStepsDone = true;
    Close();
  }
};

inline void BeforeLoop() {
  if (g_pGlobalTimer) g_pGlobalTimer->SetClock(FixedFrameClock());
  g_pKernel->AddTask(CPSmartPtr<CPTask>(new Driver));
}

inline intptr_t NoShell(const char*) {
  return 42;
}

}  // namespace detail

// The private game folder and a run of the game in it: the built archive and
// loose data, with the content's own settings and bindings. Construct in a
// test's body or fixture: the folder becomes the current directory.
class DemoGame {
 public:
  DemoGame() {
    namespace fs = std::filesystem;
    const fs::path bin(ZRV_BIN_DIR);
    const auto options = fs::copy_options::overwrite_existing | fs::copy_options::recursive;
    fs::copy_file(bin / "zrv.dat", folder_.Path() / "zrv.dat");
    if (fs::exists(bin / "Data")) fs::copy(bin / "Data", folder_.Path() / "Data", options);
    // The settings and bindings as the content has them: the copies beside
    // the built programs are made once and then belong to whoever plays.
    const fs::path data = fs::path(ZRV_SOURCE_DIR) / "data";
    for (const char* name : {"config.cfg", "Actions.cfg"}) fs::copy_file(data / name, folder_.Path() / name);
    // A run starts from the default top ten, whatever a build left behind.
    fs::remove(folder_.Path() / "Data" / "game.dat");
  }

  testsupport::TempFolder& Folder() { return folder_; }

  // Replaces or adds settings of "config.cfg" (one "key = value" a line).
  void Configure(const std::string& lines) {
    std::string config = folder_.Exists("config.cfg") ? folder_.Read("config.cfg") : "";
    folder_.Write("config.cfg", config + "\n" + lines + "\n");
  }

  // Runs the game through its entry with the steps; the result of the run.
  RunResult Run(std::vector<Step> steps) {
    RunResult result;
    detail::RunState state;
    state.steps = std::move(steps);
    state.result = &result;
    detail::g_run = &state;
    Reset();
    g_GamePlatform = {detail::NoShell, detail::BeforeLoop};
    testing::internal::CaptureStderr();
    const int status = GameMain();
    result.log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    detail::g_run = nullptr;
    ReleaseLeftovers();
    Reset();
    return result;
  }

  ~DemoGame() { Reset(); }

 private:
  // What the game's teardown leaves behind: objects released after its
  // last collection (freed by a destructor during that collection) and the
  // screens that a script still held when the loop ended (no script runs
  // after it to give them back). The program's process ends with them; the
  // test gives them back, so the next run starts from nothing.
  static void ReleaseLeftovers() {
    const std::vector<CPInterface*> screens(g_Interfaces.begin(), g_Interfaces.end());
    for (CPInterface* screen : screens)
      while (screen->GetRefCount() > 0) screen->Release();
    while (!g_PendingDeletes.empty()) CollectGarbage();
  }

  // The process-wide state a run of the game leaves behind or relies on.
  static void Reset() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    g_GamePlatform = DefaultGamePlatform();
    while (!g_PendingDeletes.empty()) CollectGarbage();
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    input::ResetInputState();
    g_heldKeys.clear();
    g_GameArchive.clear();
    win::ClearPathCache();
    cfg::ResetToDefaults();
    g_AppActive = true;
    g_fakeCount = 0;
  }

  testsupport::TempFolder folder_;
};

// The lines of the log around each "Script Error!" report (empty when none).
inline std::string ScriptErrors(const std::string& log) {
  std::string errors;
  for (size_t at = log.find("Script Error!"); at != std::string::npos;
       at = log.find("Script Error!", at + 1)) {
    const size_t end = log.find('\n', log.find('\n', at) + 1);
    errors += log.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
  }
  return errors;
}

// Every run must end with all its steps done and no script error.
inline void ExpectCleanRun(const RunResult& result) {
  for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
  EXPECT_TRUE(result.allStepsDone);
  EXPECT_EQ(ScriptErrors(result.log), "") << "the scripts reported errors";
}

}  // namespace demogame
