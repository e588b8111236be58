#include "game/PApplication.h"

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/input/NInput.h"
#include "engine/interface/PFontManager.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PGameScriptFunctions.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptFunctions.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/PMusic.h"
#include "game/PEnemyDatabase.h"
#include "game/PGameData.h"
#include "game/PLevel.h"
#include "game/PShooterScriptFunctions.h"
#include "game/PWeaponsSystem.h"
#include "platform/win/Com.h"
#include "platform/win/Shell.h"
#include "platform/win/Window.h"

CPApplication* g_pApplication = nullptr;

namespace {

constexpr char kTitle[] = "Zorvane";

intptr_t OpenWithShell(const char* file) {
  return win::ShellExecute(nullptr, "open", file, "", "", win::SW_SHOWNORMAL);
}

// The timer goes in and out of the kernel's passes through a temporary
// smart pointer, as the window procedure has no pointer of its own.
void SuspendTimer() {
  if (!g_pKernel || !g_pGlobalTimer) return;
  g_pKernel->SuspendTask(CPSmartPtr<CPTask>(g_pGlobalTimer));
}

void ResumeTimer() {
  if (!g_pKernel || !g_pGlobalTimer) return;
  g_pKernel->ResumeTask(CPSmartPtr<CPTask>(g_pGlobalTimer));
}

void ResetRenderer() {
  if (g_pRender) g_pRender->ResetDevice();
}

}  // namespace

SPGamePlatform DefaultGamePlatform() {
  return {OpenWithShell, nullptr};
}

SPGamePlatform g_GamePlatform = DefaultGamePlatform();

CPApplication::CPApplication() {
  g_pApplication = this;
}

CPApplication::~CPApplication() {
  if (g_pApplication == this) g_pApplication = nullptr;
}

void CPApplication::Run(win::HINSTANCE instance, int showCommand) {
  // The tasks the application keeps alive beyond their unlinking, released
  // in the teardown's order.
  CPSmartPtr<CPMusic> music;
  CPSmartPtr<CPRender> render;
  CPSmartPtr<CPGlobalTimer> timer;
  CPSmartPtr<CPLuaScript> mainScript;
  CPSmartPtr<CPWeaponsSystem> weapons;
  CPSmartPtr<CPParticlesManager> particles;
  CPSmartPtr<CNInput> input;

  // COM, the log and the singletons; each constructor sets its global.
  win::CoInitialize(nullptr);
  GetLog();
  new CPConfig();
  new CPKernel();
  new CPScriptManager();
  new CPMaterialManager();
  new CPResourceManager();
  new CPEnemyDatabase();
  new CNAudio();
  new CPGameData();

  // Scores, music, the archive, enemies, scripts and settings; no
  // result changes the course.
  g_pGameData->Load();
  music = new CPMusic();
  music->SetPriority(CPMusic::kPriority);
  g_pKernel->AddTask(CPSmartPtr<CPTask>(music.Get()));
  OpenGameArchive();
  g_pEnemyDatabase->Load(CPEnemyDatabase::kFileName);
  AddScriptFunctionTable(GetEngineScriptFunctions());
  AddScriptFunctionTable(g_GameDeviceScriptFunctions);
  AddScriptFunctionTable(g_ShooterScriptFunctions);
  g_pScriptManager->LoadList();
  g_pConfig->Load("config.cfg");

  // The window, the sound device on it with the listener at the origin
  // (top +z, front -y), and the window in the kernel.
  win::HWND window = nullptr;
  if (FAILED(CreateMainWindow(instance, showCommand, &window, cfg::fullScreen == 0, cfg::screenWidth,
                              cfg::screenHeight, kTitle))) {
    LogPrint(GetLog(), 0, "Zorvane: the window cannot be created; the game ends\n");
  }
  g_pAudio->Init(window);
  g_pAudio->SetListenerPosition({0, 0, 0}, {0, 0, 0});
  g_pAudio->SetListenerOrientation({0, 0, 1}, {0, -1, 0});
  g_pKernel->SetWindow(window, instance);

  // The renderer; without a device the game goes to its teardown.
  render = new CPRender();
  render->SetPriority(CPRender::kPriority);
  if (window && g_pKernel->AddTask(CPSmartPtr<CPTask>(render.Get()))) {
    // The timer and the script "main".
    timer = new CPGlobalTimer();
    timer->SetPriority(10);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(timer.Get()));
    mainScript = g_pScriptManager->GetScript("main");
    if (mainScript) {
      mainScript->SetPriority(20);
      g_pKernel->AddTask(CPSmartPtr<CPTask>(mainScript.Get()));
    } else {
      LogPrint(GetLog(), 0, "Zorvane: the script list has no script \"main\"\n");
    }
    // The weapons system; without "Data\weapons.dat" it is refused and
    // nothing fires.
    weapons = new CPWeaponsSystem();
    weapons->SetPriority(CPWeaponsSystem::kPriority);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(weapons.Get()));

    // The particles manager; without "Data\particles.dat" it is refused
    // and emissions do nothing.
    particles = new CPParticlesManager();
    particles->SetPriority(CPParticlesManager::kPriority);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(particles.Get()));

    // Input; without it the game goes to its teardown.
    input = new CNInput();
    input->SetPriority(CNInput::kPriority);
    if (g_pKernel->AddTask(CPSmartPtr<CPTask>(input.Get()))) {
      // The fonts, the level object, the loop, then what the game's
      // loop leaves behind.
      new CPFontManager();
      g_pFontManager->Load();
      new CPLevel();
      if (g_GamePlatform.BeforeLoop) g_GamePlatform.BeforeLoop();
      g_pKernel->Execute();
      delete g_pFontManager;
      delete g_pLevel;
      delete g_pScriptManager;
      g_pAudio->GetSounds().Clear();
      if (g_pSoundBank) g_pSoundBank->ReleaseAll();
    }
  }

  // The application's own task pointers go first, so the tasks they kept
  // alive after the kernel unlinked them are released before the renderer.
  input = nullptr;
  particles = nullptr;
  weapons = nullptr;
  mainScript = nullptr;
  timer = nullptr;

  // What those tasks released is freed while the renderer still exists;
  // then the renderer, the scores, the music, and what they released.
  CollectGarbage();
  render = nullptr;
  g_pGameData->Save();
  music = nullptr;
  CollectGarbage();

  // The remaining singletons, the kernel first so that no task outlives
  // the services it uses.
  delete g_pKernel;
  delete g_pConfig;
  delete g_pMaterialManager;
  delete g_pResourceManager;
  delete g_pEnemyDatabase;
  delete g_pAudio;
  delete g_pGameData;
  if (g_pScriptManager) delete g_pScriptManager;  // when the loop never ran
  win::CoUninitialize();
}

HRESULT CreateMainWindow(win::HINSTANCE instance, int showCommand, win::HWND* window, bool windowed,
                         int width, int height, const char* title) {
  win::WNDCLASS wc;
  wc.style = win::CS_HREDRAW | win::CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = win::LoadIcon(instance, win::MAKEINTRESOURCE(win::IDI_PROGRAM));
  wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
  wc.hbrBackground = win::GetSysColorBrush(win::COLOR_WINDOW);
  wc.lpszClassName = title;
  if (!win::RegisterClass(&wc)) return E_FAIL;

  win::RECT rect{0, 0, width, height};
  win::AdjustWindowRect(&rect, win::WS_OVERLAPPEDWINDOW, /*menu=*/1);
  const int adjustedWidth = rect.right - rect.left;
  const int adjustedHeight = rect.bottom - rect.top;
  const int x = (win::GetSystemMetrics(win::SM_CXSCREEN) - adjustedWidth) / 2;
  const int y = (win::GetSystemMetrics(win::SM_CYSCREEN) - adjustedHeight) / 2;
  const win::HWND created =
      win::CreateWindowEx(0, title, title, windowed ? win::WS_OVERLAPPEDWINDOW : win::WS_POPUP, x, y,
                          adjustedWidth, adjustedHeight, nullptr, nullptr, instance, nullptr);
  if (!created) return E_FAIL;
  win::ShowWindow(created, showCommand);
  win::UpdateWindow(created);
  *window = created;
  return S_OK;
}

win::LRESULT MainWindowProc(win::HWND window, UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  switch (message) {
    case win::WM_CLOSE:
    case win::WM_DESTROY:
      win::PostQuitMessage(0);
      if (g_pKernel) g_pKernel->KillAllTasks();
      return 0;
    case win::WM_SIZE:
      if (wParam == win::SIZE_MINIMIZED || wParam == win::SIZE_MAXHIDE) {
        SuspendTimer();
        g_AppActive = false;
      } else {
        ResetRenderer();
        ResumeTimer();
        g_AppActive = true;
      }
      break;
    case win::WM_ACTIVATE:
      if (wParam == win::WA_ACTIVE) {
        ResumeTimer();
        ResetRenderer();
        g_AppActive = true;
      } else {
        SuspendTimer();
        g_AppActive = false;
      }
      break;
    case win::WM_SETCURSOR:
      win::SetCursor(nullptr);  // no cursor over the game
      return 1;
    default:
      break;
  }
  return win::DefWindowProc(window, message, wParam, lParam);
}

int GameMain() {
  new CPApplication();
  g_pApplication->Run(nullptr, win::SW_SHOWDEFAULT);
  delete g_pApplication;
  g_GamePlatform.Shell(kStatisticsPageAddress);
  return 0;
}
