// The launcher program: its start-up road from the data archives and the
// engine's managers to the dialog, then the start of the game or, on exit,
// the publisher's statistics page in the user's browser.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/PUtils.h"
#include "platform/web/Dialog.h"

class CPConfig;
class CPKernel;
class CPScriptManager;
class CNAudio;
class CPMaterialManager;
class CPResourceManager;
class CPAnimationCache;
class CPGameDataManager;

// The engine as the launcher's road prepares it before the dialog (its
// steps up to the string table): the archives mounted, the log, the
// managers in their order, the script tables, the script list, "config.cfg"
// and the racing strings. The launcher keeps it for its whole run; the demo
// race's harness starts the same engine and goes on where the dialog would
// come. The managers are each also reached through their global pointers.
class CPLauncherEngine {
 public:
  CPLauncherEngine();
  // The race's singletons (made with the first level), then the managers in
  // the reverse order of their creation.
  ~CPLauncherEngine();
  CPLauncherEngine(const CPLauncherEngine&) = delete;
  CPLauncherEngine& operator=(const CPLauncherEngine&) = delete;

  // Each step goes on whatever the one before it did (a missing archive,
  // script list, "config.cfg" or string table leaves that loader's
  // defaults). `beforeScripts`, when given, runs once the archives are
  // mounted and the script tables registered, just before the script list
  // is read (the launcher gives none).
  void Start(void (*beforeScripts)() = nullptr);

 private:
  std::unique_ptr<CPConfig> m_pConfig;
  std::unique_ptr<CPKernel> m_pKernel;
  std::unique_ptr<CPScriptManager> m_pScriptManager;
  std::unique_ptr<CPMaterialManager> m_pMaterialManager;
  std::unique_ptr<CPResourceManager> m_pResourceManager;
  std::unique_ptr<CNAudio> m_pAudio;
  std::unique_ptr<CPAnimationCache> m_pAnimationCache;
  std::unique_ptr<CPGameDataManager> m_pGameData;
};

class CPLauncher {
 public:
  CPLauncher();  // sets g_pLauncher
  virtual ~CPLauncher();
  CPLauncher(const CPLauncher&) = delete;
  CPLauncher& operator=(const CPLauncher&) = delete;

  // The whole road; both arguments are unused, as the command line is.
  void Run(void* instance, int showCommand);

 private:
  // The engine's managers; they live as long as the launcher.
  CPLauncherEngine m_Engine;
};

extern CPLauncher* g_pLauncher;
// g_ExitFlag (engine/core/PUtils.h), which the racing game reads too, is 1
// once Run has returned.

// The statistics page it opens on exit is kStatisticsPageAddress
// (engine/core/PUtils.h).

// What the launcher asks of the system beyond the engine: the dialog and the
// shell. The defaults are the real ones; tests put fakes in their place.
struct SPLauncherPlatform {
  // Shows dialog 101 modally; the id of the button that ended it, or -1 when
  // it could not be shown.
  web::INT_PTR (*ShowDialog)();
  // Opens an address in the user's browser or starts a program ("game.exe").
  intptr_t (*Shell)(const char* file);
};
extern SPLauncherPlatform g_LauncherPlatform;
SPLauncherPlatform DefaultLauncherPlatform();

// The program's entry, after it has moved to its own folder: creates the
// launcher, runs the road, sets g_ExitFlag and deletes the launcher.
int LauncherMain();
