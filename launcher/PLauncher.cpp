#include "launcher/PLauncher.h"

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PScriptFunctions.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "launcher/PLauncherDialog.h"
#include "launcher/PWebHost.h"
#include "platform/win/Com.h"
#include "platform/win/Shell.h"
#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PLevel.h"

CPLauncher* g_pLauncher = nullptr;

namespace {

web::INT_PTR ShowLauncherDialog() {
  return web::DialogBoxParam(IDD_LAUNCHER, nullptr, LauncherDialogProc, 0);
}

intptr_t OpenWithShell(const char* file) {
  return win::ShellExecute(nullptr, "open", file, "", "", win::SW_SHOWNORMAL);
}

}  // namespace

SPLauncherPlatform DefaultLauncherPlatform() {
  return {ShowLauncherDialog, OpenWithShell};
}

SPLauncherPlatform g_LauncherPlatform = DefaultLauncherPlatform();

CPLauncher::CPLauncher() {
  g_pLauncher = this;
}

CPLauncher::~CPLauncher() {
  if (g_pLauncher == this) g_pLauncher = nullptr;
}

CPLauncherEngine::CPLauncherEngine() = default;

CPLauncherEngine::~CPLauncherEngine() {
  // The race's singletons (made with the first level) go before the managers.
  ReleaseRaceSingletons();
  // The managers go in the reverse order of their creation.
  m_pGameData.reset();
  m_pAnimationCache.reset();
  m_pAudio.reset();
  m_pResourceManager.reset();
  m_pMaterialManager.reset();
  m_pScriptManager.reset();
  m_pKernel.reset();
  m_pConfig.reset();
}

void CPLauncherEngine::Start(void (*beforeScripts)()) {
  MountPackArchives();
  GetLog();
  // The managers, in this order.
  m_pConfig = std::make_unique<CPConfig>();
  m_pKernel = std::make_unique<CPKernel>();
  m_pScriptManager = std::make_unique<CPScriptManager>();
  m_pMaterialManager = std::make_unique<CPMaterialManager>();
  m_pResourceManager = std::make_unique<CPResourceManager>();
  m_pAudio = std::make_unique<CNAudio>();
  m_pAnimationCache = std::make_unique<CPAnimationCache>();
  m_pGameData = std::make_unique<CPGameDataManager>();
  AddScriptFunctionTable(GetEngineScriptFunctions());
  AddScriptFunctionTable(g_RacingMainScriptFunctions);
  AddScriptFunctionTable(g_RacingRaceScriptFunctions);
  if (beforeScripts) beforeScripts();
  g_pScriptManager->LoadList();
  g_pConfig->Load("config.cfg");
  g_pGameDataManager->LoadStrings();
}

void CPLauncher::Run(void* /*instance*/, int /*showCommand*/) {
  // Before the dialog the road prepares the engine.
  m_Engine.Start();

  // The dialog; the start buttons have already rewritten "config.cfg".
  const web::INT_PTR result = g_LauncherPlatform.ShowDialog();

  // The page goes with the dialog.
  if (g_pWebHost) {
    g_pWebHost->CloseControl();
    g_pWebHost->Release();
    g_pWebHost = nullptr;
  }

  // The game, or the statistics page for every other ending. The launcher
  // does not wait for either.
  if (result == IDC_START_WINDOWED || result == IDC_START_FULLSCREEN) {
    g_LauncherPlatform.Shell("game.exe");
  } else {
    g_LauncherPlatform.Shell(kStatisticsPageAddress);
  }
}

int LauncherMain() {
  win::CoInitialize(nullptr);
  new CPLauncher();
  g_pLauncher->Run(nullptr, 0);
  g_ExitFlag = 1;
  if (g_pLauncher) delete g_pLauncher;
  win::CoUninitialize();
  return 0;
}
