// CPInterface: a screen of the game's interface (a title screen, the
// heads-up display). A game object of the type "Interface" that carries
//   - its windows and buttons (engine/interface/PWindow.h), drawn as one mesh
//     of the object itself with the layout's material;
//   - its texts, laid out in the bitmap fonts, each a child object;
//   - an optional cursor, a child object that follows the pointer;
//   - an optional directional light, handed to the renderer with the screen.
//
// Load fills a screen from the layout file "Data\Interface\<name><W>.int",
// where W is the current screen width: each width has its own layout, in
// that screen's pixels. The file is read line by line (comments, blank lines
// and the brackets of "[...]" lines go, as everywhere):
//
//   title                               the script that hears "button"
//   title.tga,512,512                   the texture and its size in texels
//   light,on,0,0,1,1,1,1                a light along (0, 0, 1) of colour (1, 1, 1);
//                                       any other second item: no light
//   window                              a keyword line (any case), then
//   back 0,0,640,480,0,0,320,240        one window line
//   button                              three window lines: normal,
//   start 270,200,100,32,0,256,100,32   pointer over and pressed pictures
//   start_over 270,200,100,32,0,288,100,32
//   start_down 270,200,100,32,0,320,100,32
//   text                                a text line: the font, the corner,
//   hint mono,200,400,"PRESS START"     then the text itself
//
// A window named "cursor" becomes the cursor. The third line is always the
// light line: a layout without one loses its first element. Other keywords
// and stray lines are skipped ("textedit" is no keyword of the game, so its
// definition line is then read as a keyword line). A layout that cannot be
// read leaves the screen empty.
//
// Pointer: the game's input task hands every move, press and release to
// every screen, oldest first (InterfaceMouseMove and its siblings, which the
// screens register as the receivers of engine/interface/PPointerEvents.h).
// An active screen with a cursor moves the cursor and hovers the first
// enabled, visible window under the pointer in its window table's order
// (the engine's name-keyed map, whose order authored layouts rely on). Press
// and release go to the hovered window whether the screen is active or not.
//
// All screens of the program are listed in g_Interfaces, in creation order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/interface/PWindow.h"
#include "platform/gfx/D3D9Types.h"

// A text of a screen: the object that holds its laid-out glyphs (a child of
// the screen), its font and the corner it is laid out from. The game keeps
// no copy of the text itself.
struct SPInterfaceText {
  CPSmartPtr<CPGameObject> object;
  std::string font;
  float x = 0.0f;
  float y = 0.0f;
};

class CPInterface : public CPGameObject {
 public:
  using WindowMap = CPNameHashMap<CPSmartPtr<CPWindow>>;
  using TextMap = CPNameHashMap<SPInterfaceText>;

  static constexpr const char* kFolder = "Data\\Interface";
  static constexpr const char* kEffect = "interface.fx";
  // The game's screens' material order value (its layer of screen geometry).
  static constexpr int32_t kMaterialLayer = 200;
  // The priority the script function that activates a screen passes.
  static constexpr int32_t kActivatePriority = 22;
  // Four vertices per drawn window and 16-bit indices.
  static constexpr size_t kMaxDrawnWindows = 65536 / 4;

  // Empty, inactive, listed last in g_Interfaces; the first screen makes the
  // screens the receivers of the input task's pointer events.
  CPInterface();
  // Leaves g_Interfaces.
  ~CPInterface() override;

  // Active, then the pointer's current position is handed to every screen,
  // then the object base's scene entry (texts and cursor join, the script
  // starts and hears "add_object").
  void AddToScene(int32_t priority) override;
  // Inactive, then the object base's scene exit.
  void RemoveFromScene() override;

  // Reads the layout of that name for the current screen width (see the
  // file comment) into the screen, which takes the name. Loading into a
  // screen that holds elements adds to them.
  void Load(const std::string& layoutName);
  // The screen's mesh from its visible windows, in the window table's
  // order (the first in the table is drawn first, under the others).
  void RebuildBuffers();
  // Queues the screen with its visible texts and cursor for this frame's
  // drawing, and its light when it has one and the renderer has room.
  void Render();

  // One screen's share of the pointer events.
  void HandleMouseMove(float x, float y);
  void HandleMouseDown(int button, float x, float y);
  void HandleMouseUp(int button, float x, float y);

  // Shows or hides the window and the text of that name (both when both
  // exist), then rebuilds the mesh.
  void SetElementVisible(const std::string& elementName, bool show);
  // Disables the window of that name; when it is the hovered one its hover
  // ends and it is forgotten. False when the name is not held.
  bool LockWindow(const std::string& windowName);
  // Enables the window of that name. False when the name is not held.
  bool UnlockWindow(const std::string& windowName);

  CPWindow* FindWindow(const std::string& windowName) const;
  SPInterfaceText* FindText(const std::string& textName);
  const WindowMap& GetWindows() const { return m_Windows; }
  const std::vector<CPSmartPtr<CPWindow>>& GetWindowList() const { return m_WindowList; }
  const TextMap& GetTexts() const { return m_Texts; }
  CPWindow* GetHovered() const { return m_pHovered.Get(); }
  CPGameObject* GetCursor() const { return m_pCursor.Get(); }
  bool IsActive() const { return m_bActive; }
  bool IsLightOn() const { return m_bLightOn; }
  const gfx::D3DLIGHT9& GetLight() const { return m_Light; }

 private:
  void ReadLight(const std::string& line);
  void AddWindow(CPSmartPtr<CPWindow> window);
  void MakeCursor(const CPWindow& window);
  void AddText(const std::string& line);

  WindowMap m_Windows{100};
  // The windows and buttons in the order they were loaded; keeps them alive.
  std::vector<CPSmartPtr<CPWindow>> m_WindowList;
  CPSmartPtr<CPWindow> m_pHovered;
  TextMap m_Texts{100};
  gfx::D3DLIGHT9 m_Light{};
  bool m_bLightOn = false;
  CPSmartPtr<CPGameObject> m_pCursor;
  bool m_bActive = false;
};

// Every screen of the program, oldest first (no references).
extern std::vector<CPInterface*> g_Interfaces;

// The pointer dispatchers: each screen of g_Interfaces, oldest first, gets
// the event. Positions are window pixels, compared with layout coordinates
// unchanged.
void InterfaceMouseMove(float x, float y);
void InterfaceMouseDown(int button, float x, float y);
void InterfaceMouseUp(int button, float x, float y);
// Makes the three dispatchers the receivers of the input task's pointer
// events (engine/interface/PPointerEvents.h).
void RegisterInterfacePointerHandlers();
