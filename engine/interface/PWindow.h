// CPWindow and CPButton: the named rectangles of an interface screen
// (engine/interface/PInterface.h), each a textured quad cut from the
// screen's one texture.
//
// A window line of a layout reads
//
//   <name> <x>,<y>,<w>,<h>,<u>,<v>,<tw>,<th>
//
// (blank-separated fields, comma-separated numbers, double quotes allowed
// around either). x, y, w, h place the rectangle in screen pixels; u, v, tw,
// th cut its picture from the texture, in texels. Missing or empty numbers
// read as 0; further fields are ignored.
//
// The two programs build these classes in two forms, chosen once when the
// window is made (IsLauncher()):
// - The game's windows keep their four corners in absolute screen
//   coordinates, from (x + 0.5, y + 0.5) to (x + 0.5 + w, y + 0.5 + h), and
//   tell nobody of the pointer; a button is a window with three pictures
//   (normal, pointer over, pressed) that turns a left click into the command
//   "button" to its screen's script.
// - The launcher's windows keep their corners relative, from (0, 0) to
//   (w, h), and a position (x - 0.5, y - 0.5) that the screen adds when it
//   draws and hit-tests them. Their layouts are authored for 1024 x 768: a
//   window line may add a visibility word ("false" hides the window) and
//   after it a placement word, "stretch" (the size scales to the screen) or
//   an anchor ("center", "ld", "ru", "rd", "cu", "cd" keep the window at
//   that edge of the actual screen). Entering and leaving a window or a
//   button is told to every script of the category "interface"
//   ("mouse_window_over", "mouse_window_out", "mouse_button_over",
//   "mouse_button_out" with the name); a mouse release over a window sends
//   "window" with "<name>,<x>,<y>" to the screen's script.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"

class CPInterface;
class CPTextStream;

class CPWindow : public CPObject {
 public:
  // Visible and enabled, with an empty name and a zero quad. The owner is
  // not counted: the screen outlives its windows' use of it.
  explicit CPWindow(CPInterface* owner);
  ~CPWindow() override = default;

  int GetSize() const override { return static_cast<int>(sizeof(CPWindow)); }
  std::string GetDescription() const override { return "CPWindow"; }

  // Stores the flag; a window's picture does not depend on it.
  virtual void SetEnabled(bool enabled);
  // True when the point lies on the quad moved by the position, edges
  // included. The visible and enabled flags are the callers' business.
  virtual bool HitTest(float x, float y) const;
  // The window from values, as the launcher's window line of these numbers
  // without placement words would build it: the name, the position
  // (x - 0.5, y - 0.5), visible, a w x h quad and the texture rectangle
  // (u, v, tw, th) in texels. Always true.
  bool Setup(const std::string& windowName, float textureWidth, float textureHeight, float x, float y, float w,
             float h, float u, float v, float tw, float th);
  // Reads the next line of the stream as a window line (an exhausted stream
  // gives an empty name and zero geometry); always true. Texture
  // coordinates are texels divided by the texture's size; a size of 0 gives
  // coordinates of 0 (the screen's loader reports the layout).
  virtual bool Create(CPTextStream& stream, float textureWidth, float textureHeight);
  // Shows or hides the window (a button also goes back to its normal
  // picture). Nothing is rebuilt.
  virtual void SetVisible(bool show);
  // The four corners and six indices that are drawn for this element.
  virtual const SPVertex* GetVertices() const { return m_Vertices.data(); }
  virtual const uint16_t* GetIndices() const { return kIndices.data(); }
  // Pointer handlers; true when the drawn picture changed and the screen
  // must rebuild its mesh. A plain window does nothing and answers false.
  virtual bool OnMouseOver(float x, float y);
  virtual bool OnMouseOut(float x, float y);
  virtual bool OnMouseDown(int button, float x, float y);
  virtual bool OnMouseUp(int button, float x, float y);

  CPInterface* GetOwner() const { return m_pOwner; }
  bool IsLauncherForm() const { return m_bLauncher; }
  // The corners become (0, 0), (w, 0), (w, h), (0, h); the position stays.
  void SetSize(float w, float h);
  // The colour and the diffuse colour of the four corners.
  void SetColour(uint32_t argb);

  // Read and written directly by the screen and the script functions.
  std::string name;
  bool visible = true;
  bool enabled = true;
  // The launcher's position of corner 0 on the screen; 0 in the game, whose
  // corners are absolute.
  float posX = 0.0f;
  float posY = 0.0f;
  // The lens flare's piece colour; layout windows leave it white.
  uint32_t colour = 0xFFFFFFFF;

  static constexpr std::array<uint16_t, 6> kIndices = {0, 1, 2, 0, 2, 3};

 protected:
  CPInterface* m_pOwner;
  const bool m_bLauncher;
  std::array<SPVertex, 4> m_Vertices{};

 private:
  // The quad from its corner (x0, y0), size and texture rectangle (texture
  // coordinates, already divided).
  void SetQuad(float x0, float y0, float w, float h, float u, float v, float du, float dv);
};

class CPButton : public CPWindow {
 public:
  enum EState { kNormal = 0, kOver = 1, kPressed = 2 };

  explicit CPButton(CPInterface* owner);
  ~CPButton() override = default;

  int GetSize() const override { return static_cast<int>(sizeof(CPButton)); }
  std::string GetDescription() const override { return "CPButton"; }

  // Back to the normal picture and the screen rebuilds its mesh, then the
  // flag is stored.
  void SetEnabled(bool enabled) override;
  // The normal picture's rectangle, whatever picture is drawn.
  bool HitTest(float x, float y) const override;
  // Three window lines: the normal, pointer-over and pressed pictures. The
  // button takes the normal picture's name (the launcher's also its
  // position and visibility; the other two pictures are drawn there too).
  bool Create(CPTextStream& stream, float textureWidth, float textureHeight) override;
  // Back to the normal picture, then shown or hidden.
  void SetVisible(bool show) override;
  // The picture of the current state.
  const SPVertex* GetVertices() const override;
  const uint16_t* GetIndices() const override;
  bool OnMouseOver(float x, float y) override;
  bool OnMouseOut(float x, float y) override;
  // The left button (0) presses; other buttons change nothing.
  bool OnMouseDown(int button, float x, float y) override;
  // A left release on the button shows the pointer-over picture and sends
  // "button" with the button's name to the screen's script; elsewhere it
  // only shows the normal picture. Other buttons change nothing.
  bool OnMouseUp(int button, float x, float y) override;

  EState GetState() const { return m_nState; }
  CPWindow* GetPicture(int state) const { return m_Pictures[static_cast<size_t>(state)].Get(); }

 private:
  const CPWindow& Drawn() const;

  std::array<CPSmartPtr<CPWindow>, 3> m_Pictures;
  EState m_nState = kNormal;
};
