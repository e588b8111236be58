// The bodies of the fuzz targets for the launcher's interface files (its
// layouts and its lens flare files), shared with the regression test that
// replays every kept input through them. They work in the current folder
// and stop the program (abort) when a promise of the screen is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/interface/PEditBox.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PLensFlare.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PGarbage.h"
#include "engine/scene/PRenderObject.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// The screen's quads are whole: four vertices and six indices per drawn
// element, every index inside the vertex list, the world copy as long.
inline void CheckQuads(const CPInterface& screen) {
  const CPRenderObject* quads = screen.GetQuads();
  if (quads == nullptr) std::abort();
  const size_t vertices = quads->modelVertices.size();
  if (vertices % 4 != 0 || quads->indices.size() != vertices / 4 * 6) std::abort();
  if (quads->worldVertices.size() != vertices || vertices / 4 > CPInterface::kMaxDrawnWindows) std::abort();
  for (uint16_t index : quads->indices)
    if (index >= vertices) std::abort();
}

inline bool WriteText(const char* name, const std::string& text) {
  return WriteScratch(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The launcher on an 800 x 600 screen with the small font "f".
inline bool EnterLauncher() {
  SetProgram(EProgram::Launcher);
  cfg::ResetToDefaults();
  cfg::screenWidth = 800;
  cfg::screenHeight = 600;
  GetStringTable().Clear();
  GetStringTable()["key"] = "AB^C";
  return win::CreateDirectories("Data/Interface") && win::CreateDirectories("Data/Fonts") &&
         WriteText("Data/Fonts/fonts.dat", "f\n") &&
         WriteText("Data/Fonts/f.fnt", "width\t64\nheight\t64\nx\t4\ny\t6\nA\t2\nB\t2\nC\t4\n_\t2\n");
}

inline void LeaveLauncher() {
  for (int i = 0; i < 4; ++i) CollectGarbage();
  if (!g_Interfaces.empty()) std::abort();
  GetStringTable().Clear();
  SetProgram(EProgram::Game);
}

// The input is the layout "Data\Interface\ui1024.int". The screen loads it,
// is activated, the pointer moves, presses and releases over a grid of
// points, the keyboard walks the buttons, every edit box takes keys and a
// text, every element is locked, hidden, shown and unlocked, and every
// cursor name is tried.
inline void LauncherLayout(const uint8_t* data, size_t size) {
  if (!EnterLauncher() || !WriteScratch("Data/Interface/ui1024.int", data, size)) return;
  win::ClearPathCache();
  {
    CPFontManager fonts;
    fonts.Load();
    CPSmartPtr<CPInterface> screen(new CPInterface);
    screen->Load("ui", 0x7FFFFFF0);
    CheckQuads(*screen);
    screen->AddToScene(CPInterface::kLauncherActivatePriority);
    for (float y = -8; y < 640; y += 47)
      for (float x = -8; x < 840; x += 53) {
        InterfaceMouseMove(x, y);
        screen->HandleMouseDown(static_cast<int>(x) & 1, x, y);
        screen->HandleMouseUp(static_cast<int>(x) & 1, x + 3, y);
        CheckQuads(*screen);
      }
    for (int i = 0; i < 5; ++i) {
      InterfaceMenuRight();
      InterfaceMenuLeft();
      InterfaceMenuLeft();
      CheckQuads(*screen);
    }
    screen->DeselectCurrentButton();
    for (const auto& entry : screen->GetEditBoxes()) {
      for (int key : {int{'a'}, int{'1'}, int{' '}, 8, 0xC0, int{'^'}, 8, 8})
        if (entry.second) entry.second->ProcessKey(static_cast<uint8_t>(key));
      if (entry.second) entry.second->SetText("ABCABCABCABC");
    }
    std::vector<std::string> names;
    for (const auto& entry : screen->GetWindows()) names.push_back(entry.first);
    for (const std::string& name : names) {
      screen->LockWindow(name);
      if (CPWindow* window = screen->FindWindow(name)) window->SetVisible(false);
      screen->RebuildBuffers();
      CheckQuads(*screen);
      screen->UnlockWindow(name);
      if (CPWindow* window = screen->FindWindow(name)) window->SetVisible(true);
    }
    for (const char* cursor : {"nothing", "cursor", ""}) screen->SetCursor(cursor);
    InterfaceMouseMove(400, 300);
    CheckQuads(*screen);
    screen->RemoveFromScene();
  }
  LeaveLauncher();
}

// The input is the flare file "Data\Interface\flare.int". The flare loads
// it and is drawn (without a renderer) with the light seen and hidden at
// points on and far off the screen.
inline void LensFlareFile(const uint8_t* data, size_t size) {
  if (!EnterLauncher() || !WriteScratch("Data/Interface/flare.int", data, size)) return;
  win::ClearPathCache();
  {
    CPSmartPtr<CPLensFlare> flare(new CPLensFlare);
    flare->Load("flare", 198);
    CheckQuads(*flare);
    if (flare->GetWindowList().size() != flare->GetPieces().size()) std::abort();
    const int32_t points[][2] = {{0, 0}, {400, 300}, {-5000, 9000}, {INT32_MIN, INT32_MAX}, {INT32_MAX, 0}};
    for (const auto& point : points)
      for (bool seen : {true, false}) {
        flare->SetLightVisible(seen);
        flare->SetLightPosition(point[0], point[1]);
        flare->Render();
        CheckQuads(*flare);
        const float fade = flare->GetFade();
        if (!(fade >= 0.0f && fade <= CPLensFlare::kFullFade)) std::abort();
      }
  }
  LeaveLauncher();
}

}  // namespace fuzzbody
