// The demo race run inside one process, for its tests and its benchmark:
// the launcher's own start-up road up to where its dialog would come
// (CPLauncherEngine), then what a race needs and the launcher lacks: the
// renderer on an offscreen device, the frame timer on a fake clock that
// moves 1/60 s a pass, input with injected key events, audio on the silent
// device with the racing sound list, music, the effect spawner and the
// fonts. It starts the script "main" and runs kernel passes, all in a copy
// of the built data made in the current folder.
//
// The launcher reads the script list of its own archive (game1.dat, which it
// searches first); the harness searches the race's archive first, so the
// race's "main" and list stand in for the launcher's.
//
// Every command a script takes from its queue is recorded (script, command,
// parameters), through the command reader the scripts call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/input/NInput.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderDevice.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/PMusic.h"
#include "launcher/PLauncher.h"
#include "platform/input/Events.h"
#include "platform/win/Files.h"
#include "racing/world/PLevel.h"

namespace demorace {

namespace fs = std::filesystem;

// ---- the fake clock ----------------------------------------------------------

// One count is one frame of 1/60 s; the harness moves it once a pass.
inline int64_t& ClockCount() {
  static int64_t count = 0;
  return count;
}
inline constexpr int64_t kFramesPerSecond = 60;
// Simulated seconds the scripts get to leave the race at the end.
inline constexpr double kLeaveLimit = 5.0;

inline SPTimerClock FakeClock() {
  SPTimerClock clock;
  clock.queryFrequency = [](int64_t* frequency) {
    *frequency = kFramesPerSecond;
    return true;
  };
  clock.queryCounter = [](int64_t* count) {
    *count = ClockCount();
    return true;
  };
  clock.milliseconds = [] { return static_cast<uint32_t>(ClockCount() * 1000 / kFramesPerSecond); };
  return clock;
}

// ---- the commands the scripts read -------------------------------------------

struct SPHeard {
  std::string script;
  std::string command;
  std::vector<std::string> params;

  // "command:p1:p2..."
  std::string Text() const {
    std::string text = command;
    for (const std::string& p : params) text += ":" + p;
    return text;
  }
};

inline std::vector<SPHeard>& Heard() {
  static std::vector<SPHeard> heard;
  return heard;
}

// SetNextCommand as the engine has it, noting each command it moves to.
inline int RecordingSetNextCommand(lua_State* L) {
  auto* script = static_cast<CPLuaScript*>(lua_touserdata(L, 1));
  const bool next = script != nullptr && script->SetNextCommand();
  if (next) {
    SPHeard heard;
    heard.script = script->GetName();
    if (const std::string* command = script->GetCurrentCommand()) heard.command = *command;
    if (const std::vector<std::string>* params = script->GetCurrentParams()) heard.params = *params;
    Heard().push_back(std::move(heard));
  }
  lua_pushboolean(L, next);
  return 1;
}

inline const SPScriptFunction kRecordingFunctions[] = {{"SetNextCommand", RecordingSetNextCommand},
                                                       {nullptr, nullptr}};

// Between the script tables and the script list: the race's archive is
// searched first, and the recorder replaces the engine's command reader.
inline void PrepareRaceScripts() {
  std::stable_partition(g_PackArchives.begin(), g_PackArchives.end(), [](const SPPackArchive& archive) {
    std::string path = archive.path;
    return ToLower(path) == "data\\game_racing.dat";
  });
  AddScriptFunctionTable(kRecordingFunctions);
}

// The demo race's key bindings, in the launcher's form: the arrows drive,
// Space fires, Shift burns the nitro.
inline constexpr const char* kRaceActions =
    "forward;Forward;Up;false\r\n"
    "back;Back;Down;false\r\n"
    "left;Left;Left;false\r\n"
    "right;Right;Right;false\r\n"
    "fire;Fire;Space;false\r\n"
    "nitro;Nitro;LShift;false\r\n";

// DirectInput scan codes of the bound keys.
inline constexpr uint8_t kKeyUp = 0xC8;
inline constexpr uint8_t kKeyDown = 0xD0;
inline constexpr uint8_t kKeyLeft = 0xCB;
inline constexpr uint8_t kKeyRight = 0xCD;
inline constexpr uint8_t kKeySpace = 0x39;

// Stands for the window the input devices belong to.
inline int g_FakeWindow = 0;

class CPDemoRace {
 public:
  CPDemoRace() = default;
  ~CPDemoRace() { Stop(); }
  CPDemoRace(const CPDemoRace&) = delete;
  CPDemoRace& operator=(const CPDemoRace&) = delete;

  // Copies the built data of `binFolder` (its "Data", "Actions.cfg" is the
  // race's own) into the current folder, starts the engine as the launcher
  // does and everything the race needs, and lists "main". "" when all is
  // running, else what failed.
  std::string Start(const fs::path& binFolder, int width, int height) {
    SetProgram(EProgram::Launcher);
    g_AppActive = true;
    g_ExitFlag = 0;
    ClockCount() = 0;
    Heard().clear();
    input::ResetInputState();
    std::error_code error;
    fs::copy(binFolder / "Data", "Data", fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) return "the built data cannot be copied: " + error.message();
    WriteText("Actions.cfg", kRaceActions);
    win::ClearPathCache();

    ClearScriptFunctionTables();
    engine_ = std::make_unique<CPLauncherEngine>();
    engine_->Start(PrepareRaceScripts);
    // The screen the race is drawn on (after "config.cfg", which would set
    // its own).
    cfg::screenWidth = width;
    cfg::screenHeight = height;

    if (FAILED(g_pAudio->Init(nullptr, "Data\\Sounds\\Racing.dat"))) return "the silent audio device did not open";
    render_ = new CPRender();
    render_->SetPriority(CPRender::kPriority);
    if (!g_pKernel->AddTask(CPSmartPtr<CPTask>(render_.Get()))) return "the renderer did not start";
    timer_ = new CPGlobalTimer(FakeClock());
    timer_->SetPriority(10);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(timer_.Get()));
    music_ = new CPMusic();
    music_->SetPriority(CPMusic::kPriority);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(music_.Get()));
    particles_ = new CPParticlesManager();
    particles_->SetPriority(CPParticlesManager::kPriority);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(particles_.Get()));
    // The renderer draws offscreen; the input devices want a window to
    // belong to.
    g_pKernel->SetWindow(reinterpret_cast<win::HWND>(&g_FakeWindow), nullptr);
    input_ = new CNInput();
    input_->SetPriority(CNInput::kPriority);
    if (!g_pKernel->AddTask(CPSmartPtr<CPTask>(input_.Get()))) return "the input task did not start";
    fonts_ = std::make_unique<CPFontManager>();
    fonts_->Load();

    main_ = g_pScriptManager->GetScript("main");
    if (!main_) return "the script list has no \"main\"";
    main_->SetPriority(20);
    if (!g_pKernel->AddTask(CPSmartPtr<CPTask>(main_.Get()))) return "\"main\" did not start";
    return "";
  }

  // One kernel pass, 1/60 s after the last.
  bool Pass() {
    ++ClockCount();
    return g_pKernel && g_pKernel->RunPass();
  }

  // Passes until `done` holds or `seconds` of simulated time have gone by;
  // whether it held.
  template <class Done>
  bool RunUntil(Done done, double seconds) {
    const int64_t last = ClockCount() + static_cast<int64_t>(seconds * kFramesPerSecond);
    while (!done()) {
      if (ClockCount() >= last || !Pass()) return done();
    }
    return true;
  }

  // The commands one script has read, in order, as "command:p1:p2...".
  static std::vector<std::string> HeardBy(const std::string& script) {
    std::vector<std::string> out;
    for (const SPHeard& heard : Heard())
      if (heard.script == script) out.push_back(heard.Text());
    return out;
  }
  static bool WasHeard(const std::string& script, const std::string& text) {
    for (const SPHeard& heard : Heard())
      if (heard.script == script && heard.Text() == text) return true;
    return false;
  }

  static void Key(uint8_t scanCode, bool down) { input::InjectKey(scanCode, down); }

  // Drawing on or off (the renderer's task suspended), the race going on.
  void SetDrawing(bool on) {
    if (!g_pKernel || !render_) return;
    if (on)
      g_pKernel->ResumeTask(CPSmartPtr<CPTask>(render_.Get()));
    else
      g_pKernel->SuspendTask(CPSmartPtr<CPTask>(render_.Get()));
  }

  CPRender* Render() const { return render_.Get(); }

  // The last frame drawn, top row first, 0xAARRGGBB.
  bool ReadFrame(std::vector<gfx::D3DCOLOR>& pixels, uint32_t& width, uint32_t& height) const {
    if (!render_ || !render_->GetDevice()) return false;
    gfx::UINT w = 0, h = 0;
    if (render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h) != gfx::D3D_OK) return false;
    width = w;
    height = h;
    return true;
  }

  // Ends the race and the engine as the launcher would at its exit. The
  // player leaves the race first: "main" hears "leave_race", deletes the
  // level, puts both screens away and gives them back, and ends; the
  // screens' and the racers' scripts read "delete_object" and give back the
  // references the engine took for them (else the screens, the racers,
  // their cars and their sounds outlive the engine, and with them the sound
  // device). A level "main" could not delete (it stopped on an error) goes
  // here, with one more pass for the racers' scripts.
  void Stop() {
    if (!engine_) return;
    if (main_ && g_pScriptManager) {
      g_pScriptManager->SendCommandByName("main", "leave_race", "");
      RunUntil([this] { return main_->IsFinished() && g_Interfaces.empty(); }, kLeaveLimit);
      Pass();
    }
    if (g_pLevel) {
      g_pLevel->Stop();
      delete g_pLevel;
      Pass();
    }
    if (g_pKernel) g_pKernel->KillAllTasks();
    if (g_pKernel) g_pKernel->RunPass();
    main_ = nullptr;
    input_ = nullptr;
    particles_ = nullptr;
    music_ = nullptr;
    timer_ = nullptr;
    fonts_.reset();
    if (g_pAudio) g_pAudio->GetSounds().Clear();
    Collect();
    if (render_) render_->Stop();
    render_ = nullptr;
    Collect();
    engine_.reset();
    Collect();
    ClearScriptFunctionTables();
    g_PackArchives.clear();
    input::ResetInputState();
    cfg::ResetToDefaults();
    g_FrameDelta = 0.0f;
    SetProgram(EProgram::Game);
  }

 private:
  static void Collect() {
    for (int i = 0; i < 8 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
    CollectGarbage();
  }
  static void WriteText(const fs::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  std::unique_ptr<CPLauncherEngine> engine_;
  CPSmartPtr<CPRender> render_;
  CPSmartPtr<CPGlobalTimer> timer_;
  CPSmartPtr<CPMusic> music_;
  CPSmartPtr<CPParticlesManager> particles_;
  CPSmartPtr<CNInput> input_;
  CPSmartPtr<CPLuaScript> main_;
  std::unique_ptr<CPFontManager> fonts_;
};

}  // namespace demorace
