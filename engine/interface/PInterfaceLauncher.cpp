// The launcher's form of the interface screen: its layout loader with edit
// boxes, texts by key and a cursor table, the quads in file order, hover
// events to the scripts, the keyboard selection across screens and the
// cursor switch.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PObb.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/interface/PEditBox.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PInterfaceDetail.h"
#include "engine/interface/PStringTable.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderObject.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"

namespace {

// The category of the scripts that hear every pointer move, with the position given as fractions
// of the screen.
constexpr const char* kPointerCategory = "interface";
// A signed copy of the window limit, so it compares directly with the int32 count of drawn quads.
constexpr int32_t kDrawLimit = static_cast<int32_t>(CPInterface::kMaxDrawnWindows);

// The name field and the comma list of a definition line.
void SplitDefinition(const std::string& line, std::string& name, std::string& list) {
  // Fields are split on spaces: the first is the name and the second is the comma list. Any later
  // field is ignored here.
  CPTokenizer fields(line, " ", true);
  fields.NextToken(name);
  fields.NextToken(list);
}

}  // namespace

// The sum is formed in 64 bits and clamped, so an order near INT32_MAX gives INT32_MAX instead of
// wrapping to a negative order.
int32_t CPInterface::MaterialOrder(int32_t order) {
  const int64_t sum = static_cast<int64_t>(order) + kOrderOffset;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Shifts a layout point by the named anchor. Right and bottom words add the screen's excess over
// the layout size, and centre words add half of it. For example, on a screen 200 pixels wider than
// the layout, "ru" adds 200 to x and "cu" adds 100.
void CPInterface::ApplyAnchor(const std::string& word, float& x, float& y) {
  const float right = static_cast<float>(cfg::screenWidth - kLayoutWidth);
  const float bottom = static_cast<float>(cfg::screenHeight - kLayoutHeight);
  // The middle of the screen in whole pixels, as the layouts were placed.
  const float middle = static_cast<float>(cfg::screenWidth / 2 - kLayoutWidth / 2);
  // Each size is halved on its own before the subtraction, so odd sizes each round down
  // separately.
  const float centre = static_cast<float>(cfg::screenHeight / 2 - kLayoutHeight / 2);
  // Any other word, an empty anchor included, leaves x and y as they are.
  if (word == "center") {
    x += middle, y += centre;
  } else if (word == "ld") {
    y += bottom;
  } else if (word == "ru") {
    x += right;
  } else if (word == "rd") {
    x += right, y += bottom;
  } else if (word == "cu") {
    x += middle;
  } else if (word == "cd") {
    x += middle, y += bottom;
  }
}

// ---- Loading -------------------------------------------------------------------

// The material (order + 200, "interface2.fx" for a light line ending in
// "smooth") and the script.
void CPInterface::UseLauncherHeader(const std::string& path, const std::string& scriptName,
                                    const std::string& texture, const std::string& lightLine, int32_t order) {
  // Items pads the list to nine entries, so [8] exists even for a short or empty light line. Only
  // a ninth item of exactly "smooth" picks kSmoothEffect.
  const bool smooth = layout::Items(lightLine, 9)[8] == "smooth";
  // Without a material manager the quads keep the material they already had, and the script is
  // still looked up.
  if (g_pMaterialManager)
    m_pQuads->SetMaterial(
        g_pMaterialManager->GetMaterial(MaterialOrder(order), smooth ? kSmoothEffect : kEffect, {texture}));
  // A missing manager or an unknown name gives a null script, and SetScript is called with it all
  // the same.
  CPSmartPtr<CPLuaScript> script = g_pScriptManager ? g_pScriptManager->GetScript(scriptName) : nullptr;
  // An empty script name counts as a screen without a script and logs nothing.
  if (!script && !scriptName.empty())
    LogPrint(GetLog(), 0, "Interface: %s names the script \"%s\", which is not loaded; its clicks go nowhere\n",
             path.c_str(), scriptName.c_str());
  SetScript(script);
}

// The cursor draws the window's quad at the pointer with its own material;
// its box runs down the picture's left edge, with no width.
void CPInterface::MakeLauncherCursor(const CPWindow& window, const std::string& texture) {
  CPSmartPtr<CPGameObject> cursor(new CPGameObject("cursor"));
  CPSmartPtr<CPRenderObject> quad(new CPRenderObject(cursor.Get()));
  // The window's corners and indices are copied without its posX and posY, so the quad sits at the
  // cursor object's own position, which SetCursor sets to the pointer.
  const SPVertex* v = window.GetVertices();
  quad->modelVertices.assign(v, v + 4);
  quad->worldVertices = quad->modelVertices;
  quad->indices.assign(window.GetIndices(), window.GetIndices() + 6);
  if (g_pMaterialManager) quad->SetMaterial(g_pMaterialManager->GetMaterial(kCursorOrder, kEffect, {texture}));
  cursor->kind = RENDER_PART_MESH;
  cursor->renderPart = quad.Get();
  // Corners 0 and 3 are the top-left and bottom-left in SetQuad's order. For example, (0,0) and
  // (0,32) give centre (0,16,0) and half-size (0,16,0).
  const gfx::D3DXVECTOR3 top(v[0].x, v[0].y, v[0].z), bottom(v[3].x, v[3].y, v[3].z);
  cursor->SetBoxData(CPObb((top + bottom) * 0.5f, (bottom - top) * 0.5f));
  AddChild(cursor);
  // The cursor is filed under the fixed name "cursor" and made current, so SetCursor("cursor")
  // finds it.
  m_Cursors["cursor"] = cursor;
  m_pCursor = cursor;
}

// Makes a text object with an empty render part for the font manager to fill. Its position is the
// layout number plus 0.5, then the anchor shift; for example, x "10" with no anchor gives 10.5.
SPInterfaceText CPInterface::NewText(const std::string& font, const std::string& x, const std::string& y,
                                     const std::string& anchor) {
  SPInterfaceText text;
  text.object = new CPGameObject("text");
  text.object->kind = RENDER_PART_MESH;
  text.object->renderPart = new CPRenderObject(text.object.Get());
  text.font = font;
  text.x = layout::Number(x) + 0.5f;
  text.y = layout::Number(y) + 0.5f;
  ApplyAnchor(anchor, text.x, text.y);
  return text;
}

// name font,x,y,key[,anchor]: the text of the key in the text table.
void CPInterface::AddLauncherText(const std::string& line) {
  std::string textName, list;
  SplitDefinition(line, textName, list);
  // The five items are font, x, y, key and anchor. A missing anchor means no shift.
  const std::vector<std::string> items = layout::Items(list, 5);

  // Text lines put the font first, while edit boxes put it third, so the arguments are picked in a
  // different order in each.
  const SPInterfaceText text = NewText(items[0], items[1], items[2], items[4]);
  // A later line with the same name replaces the map entry.
  m_Texts[textName] = text;
  AddChild(text.object);
  // A key the table does not hold is entered with an empty text, and that empty text is what gets
  // laid out.
  const std::string shown = GetStringText(items[3]);
  if (g_pFontManager)
    g_pFontManager->LayoutText(text.object, text.x, text.y, text.font, shown);
  else
    LogPrint(GetLog(), 0, "Interface: no fonts are loaded; the text %s stays empty\n", textName.c_str());
}

// name x,y,font,max[,anchor[,text]]: an edit box and its text.
void CPInterface::AddEditBox(const std::string& line) {
  std::string boxName, list;
  SplitDefinition(line, boxName, list);
  // The six items are x, y, font, the most characters (read with ParseInt), anchor and starting
  // text.
  const std::vector<std::string> items = layout::Items(list, 6);

  const SPInterfaceText text = NewText(items[2], items[0], items[1], items[4]);
  // The box is made even without fonts; only the log records that.
  if (!g_pFontManager)
    LogPrint(GetLog(), 0, "Interface: no fonts are loaded; the edit box %s stays empty\n", boxName.c_str());
  // The edit box and its text share one name, so that name finds the box in m_EditBoxes and its
  // text in m_Texts.
  m_EditBoxes[boxName] = new CPEditBox(text, ParseInt(items[3]), items[5]);
  AddChild(text.object);
  m_Texts[boxName] = text;
}

// ---- Drawing -------------------------------------------------------------------

void CPInterface::RebuildLauncherBuffers() {
  // Rebuilt from scratch in m_WindowList order, so later elements are drawn over earlier ones,
  // which Hover relies on when it scans from the back.
  CPRenderObject& quads = *m_pQuads;
  quads.modelVertices.clear();
  quads.worldVertices.clear();
  quads.indices.clear();
  int32_t drawn = 0;
  for (const auto& element : m_WindowList) {
    // Null and hidden elements take no slot, so base counts drawn quads only. Disabled but visible
    // elements are still drawn.
    if (!element || !element->visible) continue;
    // Elements past the limit are left out, and the message is logged again at every rebuild that
    // reaches it.
    if (drawn == kDrawLimit) {
      LogPrint(GetLog(), 0, "Interface: %s shows only its first %d elements; 16-bit indices reach no further\n",
               name.c_str(), kDrawLimit);
      break;
    }
    // Each quad adds four vertices, so its local indices 0 to 3 are shifted by four per earlier
    // drawn quad. For example, the third drawn element has base 8, and its index 2 becomes 10.
    const uint16_t base = static_cast<uint16_t>(4 * drawn);
    const SPVertex* vertices = element->GetVertices();
    for (int k = 0; k < 4; ++k) {
      SPVertex vertex = vertices[k];
      // Window corners are local, and posX and posY are added only here.
      vertex.x += element->posX;
      vertex.y += element->posY;
      quads.modelVertices.push_back(vertex);
    }
    const uint16_t* elementIndices = element->GetIndices();
    for (int k = 0; k < 6; ++k) quads.indices.push_back(static_cast<uint16_t>(elementIndices[k] + base));
    ++drawn;
  }
  // No further transform: world vertices are the screen positions themselves.
  quads.worldVertices = quads.modelVertices;
}

// ---- Pointer and keyboard -------------------------------------------------------

void CPInterface::Hover(float x, float y, bool keepWindows) {
  bool changed = false;
  // OnMouseOut reports whether the look changed (buttons yes, plain windows no), so leaving a
  // plain window needs no rebuild.
  if (m_pHovered && !m_pHovered->HitTest(x, y)) {
    changed = m_pHovered->OnMouseOut(x, y);
    m_pHovered = nullptr;
  }
  // Topmost first: later elements are drawn over earlier ones.
  for (size_t i = m_WindowList.size(); i-- > 0;) {
    CPSmartPtr<CPWindow> element = m_WindowList[i];
    // Disabled and hidden elements are passed over, so an element beneath them can take the
    // pointer.
    if (!element || !element->enabled || !element->visible || !element->HitTest(x, y)) continue;
    // OnMouseOver runs on every Hover over the element, also when it was already hovered, and a
    // button rebuilds the buffers each time.
    m_pHovered = element;
    if (element->OnMouseOver(x, y)) {
      RebuildBuffers();
      return;
    }
    // A plain window is kept as hovered only with keepWindows. Only the topmost element under the
    // pointer is tried.
    if (!keepWindows) m_pHovered = nullptr;
    break;
  }
  // Only a leave that changed the look gets here needing a rebuild.
  if (changed) RebuildBuffers();
}

// Keyboard selection and other callers of HoverAt never keep a plain window as hovered.
void CPInterface::HoverAt(float x, float y) {
  Hover(x, y, false);
}

// Gives -1 when nothing is hovered or when the hovered element is not in m_ButtonList.
int CPInterface::CurrentButton() const {
  if (!m_pHovered) return -1;
  for (size_t i = 0; i < m_ButtonList.size(); ++i)
    if (m_ButtonList[i] == m_pHovered) return static_cast<int>(i);
  return -1;
}

void CPInterface::SelectButton(bool forward) {
  // Inactive screens and screens without buttons ignore the keys.
  if (!m_bActive || m_ButtonList.empty()) return;
  const int count = static_cast<int>(m_ButtonList.size());
  // A button can be chosen only if it is both enabled and visible.
  const auto usable = [&](int i) { return m_ButtonList[i]->enabled && m_ButtonList[i]->visible; };
  int chosen = -1;
  const int current = CurrentButton();
  if (current >= 0) {
    // Round the list once, ending on the current button itself.
    for (int step = 1; step <= count && chosen < 0; ++step) {
      // For example, with count 4, current 1 and backward, the steps try 0, 3, 2 and then 1, so a
      // lone usable current button is chosen again.
      const int i = forward ? (current + step) % count : (current - step + count) % count;
      if (usable(i)) chosen = i;
    }
  } else if (forward) {
    for (int i = 0; i < count && chosen < 0; ++i)
      if (usable(i)) chosen = i;
  } else {
    for (int i = count - 1; i >= 0 && chosen < 0; --i)
      if (usable(i)) chosen = i;
  }
  if (chosen < 0) return;
  const CPWindow& button = *m_ButtonList[chosen];
  // The button is selected as if the pointer were one pixel inside its top-left corner. Hover then
  // takes whatever element is topmost at that spot.
  HoverAt(button.posX + 1.0f, button.posY + 1.0f);
}

void CPInterface::SelectNextButton() {
  SelectButton(true);
}

void CPInterface::SelectPrevButton() {
  SelectButton(false);
}

void CPInterface::DeselectCurrentButton() {
  // Only a hovered button is let go: its state returns to normal and the scripts hear
  // mouse_button_out. A hovered plain window stays hovered.
  if (CurrentButton() < 0) return;
  m_pHovered->OnMouseOut(0.0f, 0.0f);
  m_pHovered = nullptr;
}

void CPInterface::SetCursor(const std::string& cursorName) {
  if (m_pCursor) m_pCursor->visible = false;
  // An unknown name adds an empty entry, shows no cursor and is still recorded as the cursor name.
  m_pCursor = m_Cursors[cursorName];
  m_CursorName = cursorName;
  if (!m_pCursor) return;
  m_pCursor->visible = true;
  // The new cursor appears at the last known pointer position without waiting for a move.
  m_pCursor->SetPosition(gfx::D3DXVECTOR3(m_PointerX, m_PointerY, 0.0f));
  m_pCursor->UpdateTransform();
}

// ---- The program's screens ---------------------------------------------------------

void LauncherMouseMove(float x, float y) {
  if (g_pScriptManager) {
    char position[96];
    // For example, x 512 on a 1024-wide screen gives "0.50".
    std::snprintf(position, sizeof position, "%.2f,%.2f", static_cast<double>(x) / cfg::screenWidth,
                  static_cast<double>(y) / cfg::screenHeight);
    g_pScriptManager->SendCommandByCategory(kPointerCategory, "mouse_move", position);
  }
  // Runs from the last interface to the first. The size check keeps the index in range if a
  // handler shrinks g_Interfaces during the loop.
  for (size_t i = g_Interfaces.size(); i-- > 0;)
    if (i < g_Interfaces.size()) g_Interfaces[i]->HandleMouseMove(x, y);
}

void InterfaceMenuRight() {
  // Every interface gets the step, and each one's SelectButton checks its own m_bActive.
  for (size_t i = g_Interfaces.size(); i-- > 0;)
    if (i < g_Interfaces.size()) g_Interfaces[i]->SelectNextButton();
}

void InterfaceMenuLeft() {
  for (size_t i = g_Interfaces.size(); i-- > 0;)
    if (i < g_Interfaces.size()) g_Interfaces[i]->SelectPrevButton();
}
