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
//
// The launcher's screens (the same class, made while the launcher runs)
// differ thus:
//   - Layouts are "Data\Interface\<name>1024.int", authored for a 1024 x 768
//     screen: windows place themselves by their visibility and placement
//     words (engine/interface/PWindow.h). The third header line may end in
//     "smooth", which draws with "interface2.fx". The material's order is
//     the number given to Load plus 200.
//   - The windows and buttons are drawn as one render object (the screen's
//     render part) in file order, later ones over earlier ones; a button is
//     also kept in a button list for the keyboard.
//   - "textedit" lines make edit boxes (engine/interface/PEditBox.h); "text"
//     lines name a key of the text table (engine/interface/PStringTable.h)
//     and may end in an anchor:
//       textedit
//       player 412,300,mono,12,center,NOBODY   name x,y,font,max[,anchor[,text]]
//       text
//       title mono,400,100,title_key,cu         name font,x,y,key[,anchor]
//   - The cursor has its own render object and material ("interface.fx",
//     order 205) and is kept in a cursor table under "cursor"; SetCursor
//     switches between the table's cursors.
//   - A pointer move is sent to every script of the category "interface" as
//     "mouse_move" with the position in fractions of the screen, then handed
//     to the screens newest first. An active screen with a cursor hovers the
//     topmost enabled, visible element under the pointer, and tells the
//     element's enter and leave to the interface scripts. The keyboard moves
//     the selection between the buttons of every active screen
//     (InterfaceMenuRight, InterfaceMenuLeft).
//   - The lens flare (engine/interface/PLensFlare.h) is a launcher screen too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/interface/PWindow.h"
#include "platform/gfx/D3D9Types.h"

class CPEditBox;
class CPRenderObject;

// A text of a screen: the object that holds its laid-out glyphs (a child of
// the screen), its font and the corner it is laid out from, and in the
// launcher the words set through the record last (the game keeps none).
struct SPInterfaceText {
  CPSmartPtr<CPGameObject> object;
  std::string font;
  float x = 0.0f;
  float y = 0.0f;
  std::string text;
};

class CPInterface : public CPGameObject {
 public:
  using WindowMap = CPNameHashMap<CPSmartPtr<CPWindow>>;
  using TextMap = CPNameHashMap<SPInterfaceText>;
  using EditBoxMap = CPNameHashMap<CPSmartPtr<CPEditBox>>;
  using CursorMap = CPNameHashMap<CPSmartPtr<CPGameObject>>;
  using WindowList = std::vector<CPSmartPtr<CPWindow>>;

  static constexpr const char* kFolder = "Data\\Interface";
  static constexpr const char* kEffect = "interface.fx";
  static constexpr const char* kSmoothEffect = "interface2.fx";
  // The launcher's layouts are authored for this screen.
  static constexpr int32_t kLayoutWidth = 1024;
  static constexpr int32_t kLayoutHeight = 768;
  // The launcher's material order is the number given to Load plus this;
  // its cursors draw at their own order, over the screens of order 0-4.
  static constexpr int32_t kOrderOffset = 200;
  static constexpr int32_t kCursorOrder = 205;
  // The priority the launcher's script functions activate screens with.
  static constexpr int32_t kLauncherActivatePriority = 450;
  // The game's screens' material order value (its layer of screen geometry).
  static constexpr int32_t kMaterialLayer = 200;
  // The priority the script function that activates a screen passes.
  static constexpr int32_t kActivatePriority = 22;
  // Four vertices per drawn window and 16-bit indices.
  static constexpr size_t kMaxDrawnWindows = 65536 / 4;

  // Empty, inactive, listed last in g_Interfaces; the first screen makes the
  // screens the receivers of the input task's pointer events. The
  // launcher's screen makes its quad object its render part.
  CPInterface();
  // Leaves g_Interfaces.
  ~CPInterface() override;

  std::string GetDescription() const override;

  // Active, then the pointer's current position (the input object's, or in
  // the launcher without one the position stored last) is handed to every
  // screen, then the object base's scene entry (texts and cursor join, the
  // script starts and hears "add_object").
  void AddToScene(int32_t priority) override;
  // Active and in the scene, without a pointer update.
  void SilentAddToScene(int32_t priority);
  // Inactive, then the object base's scene exit.
  void RemoveFromScene() override;

  // Reads the layout of that name (see the file comment) into the screen,
  // which takes the name. Loading into a screen that holds elements adds to
  // them. The launcher's material order is order + 200; the game's is 200.
  virtual void Load(const std::string& layoutName, int32_t order = 0);
  // The screen's quads from its visible windows: the game's in the window
  // table's order, the launcher's in file order, each at its position (the
  // first is drawn first, under the others).
  void RebuildBuffers();
  // Queues the screen with its visible texts and cursor for this frame's
  // drawing, and its light when it has one and the renderer has room.
  virtual void Render();

  // One screen's share of the pointer events.
  void HandleMouseMove(float x, float y);
  void HandleMouseDown(int button, float x, float y);
  void HandleMouseUp(int button, float x, float y);
  // The launcher's hover test at a point that the keyboard chose: like a
  // pointer move, but a window found there is not kept as current.
  void HoverAt(float x, float y);
  // The launcher's keyboard: the next (previous) enabled, visible button
  // after (before) the current one, wrapping round; without a current
  // button the first (last) one. Nothing on an inactive screen.
  void SelectNextButton();
  void SelectPrevButton();
  // When the current element is a button: it leaves its hover and is
  // forgotten.
  void DeselectCurrentButton();
  // Hides the current cursor, makes the cursor table's entry of that name
  // current (an unknown name enters an empty one) and shows it at the
  // pointer.
  void SetCursor(const std::string& cursorName);

  // Shows or hides the window and the text of that name (both when both
  // exist), then rebuilds the mesh.
  void SetElementVisible(const std::string& elementName, bool show);
  // Disables the window of that name; when it is the hovered one its hover
  // ends and it is forgotten. False when the name is not held.
  bool LockWindow(const std::string& windowName);
  // Enables the window of that name. False when the name is not held.
  bool UnlockWindow(const std::string& windowName);

  CPWindow* FindWindow(const std::string& windowName) const;
  // The named window's SetVisible, nothing rebuilt; nothing for a name the
  // screen lacks.
  void SetWindowVisible(const std::string& windowName, bool show);
  // The named window's position; x and y stay as they were for a name the
  // screen lacks.
  void GetWindowOffset(const std::string& windowName, float& x, float& y) const;
  void SetWindowOffset(const std::string& windowName, float x, float y);
  SPInterfaceText* FindText(const std::string& textName);
  // The text of that name takes the words and is laid out again in its
  // font; a name the screen lacks changes nothing.
  void SetNamedText(const std::string& textName, const std::string& words);
  CPEditBox* FindEditBox(const std::string& boxName) const;
  // The edit box's text, or an empty text for a name the screen lacks.
  std::string GetEditBoxText(const std::string& boxName) const;
  const WindowMap& GetWindows() const { return m_Windows; }
  // Every window and button in load order (the launcher's element list).
  const WindowList& GetWindowList() const { return m_WindowList; }
  const WindowList& GetButtonList() const { return m_ButtonList; }
  const TextMap& GetTexts() const { return m_Texts; }
  const EditBoxMap& GetEditBoxes() const { return m_EditBoxes; }
  const CursorMap& GetCursors() const { return m_Cursors; }
  const std::string& GetCursorName() const { return m_CursorName; }
  // The element under the pointer or the keyboard selection.
  CPWindow* GetHovered() const { return m_pHovered.Get(); }
  CPGameObject* GetCursor() const { return m_pCursor.Get(); }
  // The launcher's quad object, or null in the game.
  CPRenderObject* GetQuads() const { return m_pQuads.Get(); }
  float GetPointerX() const { return m_PointerX; }
  float GetPointerY() const { return m_PointerY; }
  bool IsActive() const { return m_bActive; }
  bool IsLightOn() const { return m_bLightOn; }
  const gfx::D3DLIGHT9& GetLight() const { return m_Light; }

  // The launcher's material order of a screen loaded with this number:
  // order + 200, held to the 32-bit range.
  static int32_t MaterialOrder(int32_t order);
  // Moves the launcher's position by the anchor word for the actual screen
  // size; other words (and "lu") leave it.
  static void ApplyAnchor(const std::string& word, float& x, float& y);

 protected:
  // Enters a window: under its name into the window table (replacing an
  // entry of that name) and at the end of the element list.
  void AddWindow(CPSmartPtr<CPWindow> window);
  void RebuildLauncherBuffers();

 private:
  void ReadLight(const std::string& line);
  void MakeCursor(const CPWindow& window);
  void AddText(const std::string& line);
  void UseGameHeader(const std::string& scriptName, const std::string& texture);
  void UseLauncherHeader(const std::string& path, const std::string& scriptName, const std::string& texture,
                         const std::string& lightLine, int32_t order);
  void MakeLauncherCursor(const CPWindow& window, const std::string& texture);
  void AddLauncherText(const std::string& line);
  void AddEditBox(const std::string& line);
  // A text's record: a new text object (a render object as its part), the
  // font and the corner from the line's items, half a pixel in, anchored.
  SPInterfaceText NewText(const std::string& font, const std::string& x, const std::string& y,
                          const std::string& anchor);
  // Steps of a hover: the current element leaves when the point is off it,
  // then the topmost element under the point is entered. A window found is
  // kept as current unless keepWindows is clear.
  void Hover(float x, float y, bool keepWindows);
  // The index of the current element in the button list, or -1.
  int CurrentButton() const;
  void SelectButton(bool forward);

  const bool m_bLauncher;
  WindowMap m_Windows{100};
  // The windows and buttons in the order they were loaded; keeps them alive.
  WindowList m_WindowList;
  WindowList m_ButtonList;
  CPSmartPtr<CPWindow> m_pHovered;
  TextMap m_Texts{100};
  EditBoxMap m_EditBoxes{100};
  gfx::D3DLIGHT9 m_Light{};
  bool m_bLightOn = false;
  CPSmartPtr<CPGameObject> m_pCursor;
  CursorMap m_Cursors{100};
  std::string m_CursorName;
  CPSmartPtr<CPRenderObject> m_pQuads;
  float m_PointerX = 0.0f;
  float m_PointerY = 0.0f;
  bool m_bActive = false;
};

// Every screen of the program, oldest first (no references).
extern std::vector<CPInterface*> g_Interfaces;

// The pointer dispatchers: each screen of g_Interfaces, oldest first, gets
// the event. Positions are window pixels, compared with layout coordinates
// unchanged. The launcher's move first sends "mouse_move" with the position
// as fractions of the screen ("%.2f,%.2f") to the interface scripts and
// hands it to the screens newest first.
void InterfaceMouseMove(float x, float y);
// The launcher's keyboard selection on every screen, newest first.
void InterfaceMenuRight();
void InterfaceMenuLeft();
void InterfaceMouseDown(int button, float x, float y);
void InterfaceMouseUp(int button, float x, float y);
// Makes the three dispatchers the receivers of the input task's pointer
// events (engine/interface/PPointerEvents.h).
void RegisterInterfacePointerHandlers();
