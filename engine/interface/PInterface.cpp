/*
 * Loads, draws and feeds pointer events to the interface screens, in the game's form and, through
 * the launcher's own helpers at each step, in the launcher's form. Load reads three header lines
 * (script, texture with its size, light), then keyword blocks that create windows, buttons, texts
 * or edit boxes and enter them into the name-keyed tables, and ends with RebuildBuffers. For the
 * game, RebuildBuffers joins the visible windows' quads into the screen's own vertex and index
 * lists. Each screen enters g_Interfaces on construction and leaves on destruction, and the free
 * dispatchers walk that list. A move stores the window under the pointer in m_pHovered, and press
 * and release go to that window.
 */
#include "engine/interface/PInterface.h"

#include <algorithm>
#include <cstdlib>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/input/NInput.h"
#include "engine/interface/PEditBox.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterfaceDetail.h"
#include "engine/interface/PPointerEvents.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PRenderObject.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "platform/gfx/D3DX9Math.h"

std::vector<CPInterface*> g_Interfaces;

namespace layout {

// strtod without an end pointer reads the leading number and gives 0 when there is none, so "12px"
// gives 12 and an empty or non-numeric item gives 0.
float Number(const std::string& text) {
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// Always returns exactly count strings: tokens past count are dropped and missing ones stay empty,
// so callers may index any item below count on a short line, e.g. "title.tga,512" with count 3
// gives {"title.tga", "512", ""}.
std::vector<std::string> Items(const std::string& list, size_t count) {
  std::vector<std::string> items(count);
  CPTokenizer tokenizer(list, ",", true);
  std::string item;
  for (std::string& each : items) {
    if (!tokenizer.NextToken(item)) break;
    each = item;
  }
  return items;
}

}  // namespace layout

// m_bLauncher is fixed here for the object's lifetime and decides every launcher branch below;
// registering the handlers is repeated per screen but checks for itself whether it is already
// done.
CPInterface::CPInterface() : CPGameObject("Interface"), m_bLauncher(IsLauncherForm()) {
  if (m_bLauncher) {
    m_pQuads = new CPRenderObject(this);
    renderPart = m_pQuads.Get();
    kind = RENDER_PART_MESH;
  }
  g_Interfaces.push_back(this);
  RegisterInterfacePointerHandlers();
}

CPInterface::~CPInterface() {
  // Erases every entry equal to this, so a destroyed screen is never reached by the dispatchers.
  g_Interfaces.erase(std::remove(g_Interfaces.begin(), g_Interfaces.end(), this), g_Interfaces.end());
}

std::string CPInterface::GetDescription() const {
  return m_bLauncher ? "CPInterface - " + name : CPGameObject::GetDescription();
}

// m_bActive is set before the replayed move because HandleMouseMove ignores inactive screens; the
// move goes through InterfaceMouseMove and so reaches every screen, not only this one.
void CPInterface::AddToScene(int32_t priority) {
  m_bActive = true;
  if (g_pInput) {
    int x = 0, y = 0;
    g_pInput->GetMousePosition(x, y);
    InterfaceMouseMove(static_cast<float>(x), static_cast<float>(y));
  } else if (m_bLauncher) {
    // The launcher has no input object of its own: the pointer is where the
    // screen was last told it is.
    InterfaceMouseMove(m_PointerX, m_PointerY);
  }
  CPGameObject::AddToScene(priority);
}

void CPInterface::SilentAddToScene(int32_t priority) {
  m_bActive = true;
  CPGameObject::AddToScene(priority);
}

void CPInterface::RemoveFromScene() {
  m_bActive = false;
  CPGameObject::RemoveFromScene();
}

// ---- Loading -------------------------------------------------------------------

void CPInterface::Load(const std::string& layoutName, int32_t order) {
  name = layoutName;
  if (m_bLauncher) {
    kind = RENDER_PART_MESH;
    renderPart = m_pQuads.Get();
  }
  // Builds, e.g., "Data\Interface\title800.int" for the layout "title" on an 800-pixel-wide game
  // screen, or "title1024.int" in the launcher.
  const int32_t width = m_bLauncher ? kLayoutWidth : cfg::screenWidth;
  const std::string path = std::string(kFolder) + "\\" + layoutName + std::to_string(width) + ".int";
  CPDataFile file(path);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Interface: the layout %s cannot be read; the screen stays empty\n", path.c_str());
    // The mesh is still rebuilt, from whatever windows the screen already held.
    RebuildBuffers();
    return;
  }

  CPTextStream stream(file.GetData(), file.GetSize());
  std::string scriptName, textureLine, lightLine;
  stream.ReadLine(scriptName);
  stream.ReadLine(textureLine);
  stream.ReadLine(lightLine);

  const std::vector<std::string> texture = layout::Items(textureLine, 3);
  // A missing or non-numeric size reads as 0; loading goes on after the message and the windows
  // get that 0.
  const float textureWidth = layout::Number(texture[1]);
  const float textureHeight = layout::Number(texture[2]);
  if (textureWidth == 0.0f || textureHeight == 0.0f)
    LogPrint(GetLog(), 0, "Interface: %s gives its texture \"%s\" no size; its pictures get no texture\n",
             path.c_str(), texture[0].c_str());
  ReadLight(lightLine);
  if (m_bLauncher)
    UseLauncherHeader(path, scriptName, texture[0], lightLine, order);
  else
    UseGameHeader(scriptName, texture[0]);

  std::string line;
  while (stream.ReadLine(line)) {
    // Lower-casing only makes the keyword match case-insensitive; definition lines are read
    // separately and keep their case.
    ToLower(line);
    if (line == "window") {
      CPSmartPtr<CPWindow> window(new CPWindow(this));
      window->visible = true;
      window->Create(stream, textureWidth, textureHeight);
      // A window named "cursor" never enters the window table or the element list; only its quad
      // (or, in the launcher, the window itself) is used for the cursor.
      if (window->name != "cursor")
        AddWindow(window);
      else if (m_bLauncher)
        MakeLauncherCursor(*window, texture[0]);
      else
        MakeCursor(*window);
    } else if (line == "button") {
      CPSmartPtr<CPWindow> button(new CPButton(this));
      button->visible = true;
      button->Create(stream, textureWidth, textureHeight);
      AddWindow(button);
      // Launcher buttons are listed a second time so the keyboard selection can step through
      // buttons alone.
      if (m_bLauncher) m_ButtonList.push_back(button);
    } else if (line == "text") {
      std::string definition;
      stream.ReadLine(definition);
      if (m_bLauncher)
        AddLauncherText(definition);
      else
        AddText(definition);
    } else if (line == "textedit" && m_bLauncher) {
      std::string definition;
      stream.ReadLine(definition);
      AddEditBox(definition);
    }
  }
  // The mesh is built once, after every element is in place.
  RebuildBuffers();
}

void CPInterface::UseGameHeader(const std::string& scriptName, const std::string& texture) {
  // Without a material manager the material stays as it was; without a script manager the script
  // is cleared.
  if (g_pMaterialManager) SetMaterial(g_pMaterialManager->GetMaterial(kMaterialLayer, kEffect, {texture}));
  SetScript(g_pScriptManager ? g_pScriptManager->GetScript(scriptName) : nullptr);
}

void CPInterface::ReadLight(const std::string& line) {
  // Item 0 is not checked; item 1 must be exactly "on" (this line is not lower-cased); items 2-4
  // are the direction and 5-7 the colour, e.g. "light,on,0,0,1,1,1,1" gives direction (0, 0, 1)
  // and, in the game, diffuse (1, 1, 1, 1). With the light off, m_Light keeps its earlier values.
  const std::vector<std::string> items = layout::Items(line, 8);
  m_bLightOn = items[1] == "on";
  if (!m_bLightOn) return;
  float v[6];
  for (size_t i = 0; i < 6; ++i) v[i] = layout::Number(items[i + 2]);
  m_Light = gfx::D3DLIGHT9{};
  m_Light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  // The launcher's light colours carry no alpha.
  m_Light.Diffuse = {v[3], v[4], v[5], m_bLauncher ? 0.0f : 1.0f};
  m_Light.Specular = m_Light.Diffuse;
  m_Light.Direction = {v[0], v[1], v[2]};
  // The range is always 10000.
  m_Light.Range = 10000.0f;
}

void CPInterface::AddWindow(CPSmartPtr<CPWindow> window) {
  // A repeated name replaces the table entry, but the element list keeps both windows.
  m_Windows[window->name] = window;
  m_WindowList.push_back(std::move(window));
}

// The cursor carries the window's quad as its own geometry, drawn with the
// screen's material; its layout position is its offset from the pointer.
void CPInterface::MakeCursor(const CPWindow& window) {
  CPSmartPtr<CPGameObject> cursor(new CPGameObject("cursor"));
  // Exactly one quad is copied: four vertices and six indices.
  cursor->modelVertices.assign(window.GetVertices(), window.GetVertices() + 4);
  cursor->worldVertices = cursor->modelVertices;
  cursor->indices.assign(window.GetIndices(), window.GetIndices() + 6);
  cursor->SetMaterial(GetMaterial());
  AddChild(cursor);
  m_pCursor = cursor;
}

// A text line: the name, a blank, then font, x, y and the text itself.
void CPInterface::AddText(const std::string& line) {
  CPTokenizer fields(line, " ", true);
  std::string textName, list;
  fields.NextToken(textName);
  fields.NextToken(list);
  // Items are font, x, y and text; a text holding a comma is cut at it, since only four items are
  // taken.
  const std::vector<std::string> items = layout::Items(list, 4);

  SPInterfaceText text;
  text.object = new CPGameObject("text");
  text.font = items[0];
  // Half a pixel is added to each corner, e.g. x "200" becomes 200.5.
  text.x = layout::Number(items[1]) + 0.5f;
  text.y = layout::Number(items[2]) + 0.5f;
  // The record does not keep the words, and a repeated name replaces the record while the earlier
  // object stays a child of the screen.
  m_Texts[textName] = text;
  AddChild(text.object);
  if (g_pFontManager)
    g_pFontManager->LayoutText(text.object, text.x, text.y, text.font, items[3]);
  else
    LogPrint(GetLog(), 0, "Interface: no fonts are loaded; the text %s stays empty\n", textName.c_str());
}

// ---- Drawing -------------------------------------------------------------------

void CPInterface::RebuildBuffers() {
  if (m_bLauncher) {
    RebuildLauncherBuffers();
    return;
  }
  modelVertices.clear();
  worldVertices.clear();
  indices.clear();
  size_t drawn = 0;
  for (const auto& entry : m_Windows) {
    const CPWindow* window = entry.second.Get();
    if (window == nullptr || !window->visible) continue;
    if (drawn == kMaxDrawnWindows) {
      LogPrint(GetLog(), 0,
               "Interface: %s shows only its first %zu windows; 16-bit indices reach no further\n",
               name.c_str(), kMaxDrawnWindows);
      break;
    }
    // Each window's indices are shifted past the quads already added, e.g. the third drawn window
    // (drawn = 2) gets base 8, so its indices 0-3 become 8-11; the cap keeps the largest index,
    // 65535, within 16 bits.
    const uint16_t base = static_cast<uint16_t>(4 * drawn);
    const SPVertex* vertices = window->GetVertices();
    modelVertices.insert(modelVertices.end(), vertices, vertices + 4);
    const uint16_t* windowIndices = window->GetIndices();
    for (size_t k = 0; k < 6; ++k) indices.push_back(static_cast<uint16_t>(windowIndices[k] + base));
    ++drawn;
  }
  // The corners are screen positions already: the object's transform must
  // not move them.
  worldVertices = modelVertices;
  verticesFixed = true;
}

void CPInterface::Render() {
  if (g_pRender == nullptr) return;
  // When the renderer has no room left for lights, the light is skipped for this frame without a
  // message.
  if (m_bLightOn && g_pRender->lightCount < CPRender::kMaxLights) g_pRender->AddLight(m_Light);
  // The launcher's screen is filed by its render part, the quad object.
  if (CPSmartPtr<CPRenderBlock> block = g_pRender->GetRenderBlock()) block->AddObjectTree(this);
}

// ---- Pointer -------------------------------------------------------------------

void CPInterface::HandleMouseMove(float x, float y) {
  if (m_bLauncher) {
    // The position is stored even on an inactive screen so that AddToScene can replay it later.
    m_PointerX = x;
    m_PointerY = y;
    if (!m_bActive || !m_pCursor) return;
    m_pCursor->SetPosition(gfx::D3DXVECTOR3(x, y, 0.0f));
    m_pCursor->UpdateTransform();
    Hover(x, y, true);
    return;
  }
  if (!m_bActive || !m_pCursor) return;
  // The game's cursor is moved through its parent matrix, so its vertices must stop being treated
  // as fixed and be transformed again.
  gfx::D3DXMatrixTranslation(&m_pCursor->parentMatrix, x, y, 0.0f);
  m_pCursor->verticesFixed = false;
  m_pCursor->placed = true;
  m_pCursor->UpdateTransform();

  bool changed = false;
  if (m_pHovered) {
    // While the pointer stays on the hovered window, nothing is searched again, so that window
    // keeps the hover even where another window would now match first.
    if (m_pHovered->HitTest(x, y)) return;
    // changed records whether leaving the old window needs a rebuild when no new window takes
    // over.
    changed = m_pHovered->OnMouseOut(x, y);
    m_pHovered = nullptr;
  }
  for (const auto& entry : m_Windows) {
    CPWindow* window = entry.second.Get();
    if (window == nullptr || !window->enabled || !window->visible || !window->HitTest(x, y)) continue;
    m_pHovered = window;
    if (window->OnMouseOver(x, y)) {
      RebuildBuffers();
      return;
    }
    // Only the first matching window in the table's order is hovered; a true OnMouseOver rebuilds
    // and returns, which also covers an earlier leave.
    break;
  }
  if (changed) RebuildBuffers();
}

void CPInterface::HandleMouseDown(int button, float x, float y) {
  // Press and release check only for a hovered window, not whether the screen is active.
  if (m_pHovered && m_pHovered->OnMouseDown(button, x, y)) RebuildBuffers();
}

void CPInterface::HandleMouseUp(int button, float x, float y) {
  if (m_pHovered && m_pHovered->OnMouseUp(button, x, y)) RebuildBuffers();
}

// ---- Elements by name ------------------------------------------------------------

CPWindow* CPInterface::FindWindow(const std::string& windowName) const {
  const CPSmartPtr<CPWindow>* found = m_Windows.Find(windowName);
  return found ? found->Get() : nullptr;
}

void CPInterface::SetWindowVisible(const std::string& windowName, bool show) {
  if (CPWindow* window = FindWindow(windowName)) window->SetVisible(show);
}

void CPInterface::GetWindowOffset(const std::string& windowName, float& x, float& y) const {
  if (const CPWindow* window = FindWindow(windowName)) {
    x = window->posX;
    y = window->posY;
  }
}

void CPInterface::SetWindowOffset(const std::string& windowName, float x, float y) {
  if (CPWindow* window = FindWindow(windowName)) {
    window->posX = x;
    window->posY = y;
  }
}

CPEditBox* CPInterface::FindEditBox(const std::string& boxName) const {
  const CPSmartPtr<CPEditBox>* found = m_EditBoxes.Find(boxName);
  return found ? found->Get() : nullptr;
}

std::string CPInterface::GetEditBoxText(const std::string& boxName) const {
  const CPEditBox* box = FindEditBox(boxName);
  return box ? box->GetText() : std::string();
}

SPInterfaceText* CPInterface::FindText(const std::string& textName) {
  return m_Texts.Find(textName);
}

void CPInterface::SetNamedText(const std::string& textName, const std::string& words) {
  SPInterfaceText* text = FindText(textName);
  if (text == nullptr) return;
  text->text = words;
  if (text->object && g_pFontManager)
    g_pFontManager->LayoutText(text->object, text->x, text->y, text->font, words);
}

void CPInterface::SetElementVisible(const std::string& elementName, bool show) {
  // The visible field is set directly, unlike SetWindowVisible, which goes through SetVisible.
  if (CPWindow* window = FindWindow(elementName)) window->visible = show;
  if (SPInterfaceText* text = FindText(elementName))
    if (text->object) text->object->visible = show;
  RebuildBuffers();
}

bool CPInterface::LockWindow(const std::string& windowName) {
  CPSmartPtr<CPWindow> window = FindWindow(windowName);
  if (!window) return false;
  window->SetEnabled(false);
  if (m_pHovered == window) {
    // The return value of the leave is ignored, so no rebuild follows here.
    window->OnMouseOut(0.0f, 0.0f);
    m_pHovered = nullptr;
  }
  return true;
}

bool CPInterface::UnlockWindow(const std::string& windowName) {
  CPWindow* window = FindWindow(windowName);
  if (window == nullptr) return false;
  window->SetEnabled(true);
  return true;
}

// ---- The program's screens ---------------------------------------------------------

// By index: a screen made while the event is handed round is listed and
// reached too.
void InterfaceMouseMove(float x, float y) {
  if (IsLauncher()) {
    // The launcher handles the move in its own function, which hands it to the screens newest
    // first.
    LauncherMouseMove(x, y);
    return;
  }
  for (size_t i = 0; i < g_Interfaces.size(); ++i) g_Interfaces[i]->HandleMouseMove(x, y);
}

void InterfaceMouseDown(int button, float x, float y) {
  for (size_t i = 0; i < g_Interfaces.size(); ++i) g_Interfaces[i]->HandleMouseDown(button, x, y);
}

void InterfaceMouseUp(int button, float x, float y) {
  for (size_t i = 0; i < g_Interfaces.size(); ++i) g_Interfaces[i]->HandleMouseUp(button, x, y);
}

void RegisterInterfacePointerHandlers() {
  // Comparing only the move receiver means the handlers are installed by the first screen, and
  // again by the next screen created after someone else replaced them.
  if (GetPointerHandlers().mouseMove == InterfaceMouseMove) return;
  SPPointerHandlers handlers;
  handlers.mouseMove = InterfaceMouseMove;
  handlers.mouseDown = InterfaceMouseDown;
  handlers.mouseUp = InterfaceMouseUp;
  SetPointerHandlers(handlers);
}
