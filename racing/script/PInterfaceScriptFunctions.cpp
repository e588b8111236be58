// Script functions over the launcher's interface screens: making and showing
// them, placing, sizing and showing their windows, their texts and fonts,
// their edit boxes, the keyboard selection and the cursor.
//
// A screen travels as a light userdata. A handle that is no live screen
// reads as none, and then the setters do nothing, the position getters give
// (-1, -1) and the other getters leave no result.
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PUtils.h"
#include "engine/interface/PEditBox.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PStringTable.h"
#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"

namespace racingscript {

namespace {

// The two forms of the letter Io, which the name entry does not take.
constexpr uint8_t kCapitalIo = 0xA8;
constexpr uint8_t kSmallIo = 0xB8;

CPInterface* InterfaceArg(lua_State* L) {
  return ObjectArg<CPInterface>(L, 1, "interface");
}

CPWindow* WindowArg(lua_State* L, CPInterface* screen) {
  return screen ? screen->FindWindow(StringArg(L, 2)) : nullptr;
}

SPInterfaceText* TextArg(lua_State* L, CPInterface* screen) {
  return screen ? screen->FindText(StringArg(L, 2)) : nullptr;
}

CPEditBox* EditBoxArg(lua_State* L, CPInterface* screen) {
  return screen ? screen->FindEditBox(StringArg(L, 2)) : nullptr;
}

// The element's glyphs from its own corner, font and text. The render
// object carries them; the manager's result is not kept.
void LayOut(const SPInterfaceText& text, const std::string& font, const std::string& shown) {
  if (g_pFontManager) g_pFontManager->LayoutText(text.object, text.x, text.y, font, shown);
}

const std::string& TextOfKey(const std::string& key) {
  if (CPGameDataManager* data = GetGameDataManager()) return data->GetText(key);
  return GetStringText(key);
}

// A text that the element keeps, laid out; nothing while the launcher shuts
// down, when the screens' objects may be going.
void SetStoredText(lua_State* L, const std::string& shown) {
  if (g_ExitFlag) return;
  SPInterfaceText* text = TextArg(L, InterfaceArg(L));
  if (text == nullptr) return;
  text->text = shown;
  LayOut(*text, text->font, text->text);
}

// A text shown once in another font: the element keeps its own font and
// text, so that its next layout goes back to them.
void ShowInFont(lua_State* L, const std::string& shown) {
  SPInterfaceText* text = TextArg(L, InterfaceArg(L));
  if (text == nullptr) return;
  const SPInterfaceText copy = *text;
  LayOut(copy, StringArg(L, 3), shown);
}

void PushPosition(lua_State* L, float x, float y) {
  PushNumber(L, x);
  PushNumber(L, y);
}

}  // namespace

// ---- Screens ---------------------------------------------------------------

// The new screen, with one reference held for the script.
int CreateInterface(lua_State* L) {
  const std::string layout = StringArg(L, 1);
  const int32_t order = IntArg(L, 2);
  CPInterface* screen = new CPInterface;
  screen->AddRef();
  screen->Load(layout, order);
  PushObject(L, screen);
  return 1;
}

int ActivateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L)) screen->AddToScene(CPInterface::kLauncherActivatePriority);
  return 0;
}

int SilentActivateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L)) screen->SilentAddToScene(CPInterface::kLauncherActivatePriority);
  return 0;
}

int DeactivateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L)) screen->RemoveFromScene();
  return 0;
}

int UpdateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L)) screen->Render();
  return 0;
}

int UpdateInterfaceBuffers(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L)) screen->RebuildBuffers();
  return 0;
}

// ---- Windows ---------------------------------------------------------------

int SetWindowVisible(lua_State* L) {
  if (CPWindow* window = WindowArg(L, InterfaceArg(L))) window->SetVisible(BoolArg(L, 3));
  return 0;
}

int SetWindowPosition(lua_State* L) {
  if (CPWindow* window = WindowArg(L, InterfaceArg(L))) {
    window->posX = FloatArg(L, 3);
    window->posY = FloatArg(L, 4);
  }
  return 0;
}

// The shop's layouts give pixel corners; windows sit half a pixel in, as
// the layout loader places them.
int SetWindowPositionShop(lua_State* L) {
  if (CPWindow* window = WindowArg(L, InterfaceArg(L))) {
    window->posX = FloatArg(L, 3) - 0.5f;
    window->posY = FloatArg(L, 4) - 0.5f;
  }
  return 0;
}

int GetWindowPosition(lua_State* L) {
  if (CPWindow* window = WindowArg(L, InterfaceArg(L))) {
    PushPosition(L, window->posX, window->posY);
  } else {
    PushPosition(L, -1.0f, -1.0f);
  }
  return 2;
}

int SetWindowSize(lua_State* L) {
  if (CPWindow* window = WindowArg(L, InterfaceArg(L))) window->SetSize(FloatArg(L, 3), FloatArg(L, 4));
  return 0;
}

// ---- Texts and fonts -----------------------------------------------------------

int SetTextPosition(lua_State* L) {
  if (SPInterfaceText* text = TextArg(L, InterfaceArg(L))) {
    text->x = FloatArg(L, 3);
    text->y = FloatArg(L, 4);
    LayOut(*text, text->font, text->text);
  }
  return 0;
}

int GetTextPosition(lua_State* L) {
  if (SPInterfaceText* text = TextArg(L, InterfaceArg(L))) {
    PushPosition(L, text->x, text->y);
  } else {
    PushPosition(L, -1.0f, -1.0f);
  }
  return 2;
}

int SetText(lua_State* L) {
  SetStoredText(L, StringArg(L, 3));
  return 0;
}

int SetTextString(lua_State* L) {
  SetStoredText(L, TextOfKey(StringArg(L, 3)));
  return 0;
}

int SetFont(lua_State* L) {
  ShowInFont(L, StringArg(L, 4));
  return 0;
}

int SetFontString(lua_State* L) {
  ShowInFont(L, TextOfKey(StringArg(L, 4)));
  return 0;
}

// ---- Edit boxes ------------------------------------------------------------------

int SetEditBoxText(lua_State* L) {
  if (CPEditBox* box = EditBoxArg(L, InterfaceArg(L))) box->SetText(StringArg(L, 3));
  return 0;
}

// The low byte of the code is a Windows-1251 character.
int EditBoxProcessKey(lua_State* L) {
  CPEditBox* box = EditBoxArg(L, InterfaceArg(L));
  const auto character = static_cast<uint8_t>(static_cast<uint32_t>(IntArg(L, 3)) & 0xFFu);
  if (box == nullptr || character == kCapitalIo || character == kSmallIo) return 0;
  box->ProcessKey(character);
  return 0;
}

int EditBoxTextLength(lua_State* L) {
  CPInterface* screen = InterfaceArg(L);
  if (screen == nullptr) return 0;
  const CPEditBox* box = EditBoxArg(L, screen);
  PushNumber(L, box ? static_cast<double>(box->GetText().size()) : 0.0);
  return 1;
}

int GetEditBoxText(lua_State* L) {
  CPInterface* screen = InterfaceArg(L);
  if (screen == nullptr) return 0;
  PushString(L, screen->GetEditBoxText(StringArg(L, 2)));
  return 1;
}

// ---- Selection, cursor and mouse ---------------------------------------------

int DeselectCurrentButton(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L)) screen->DeselectCurrentButton();
  return 0;
}

int IMenuRight(lua_State*) {
  InterfaceMenuRight();
  return 0;
}

int IMenuLeft(lua_State*) {
  InterfaceMenuLeft();
  return 0;
}

// The name must be a string; an unknown one leaves no cursor shown.
int SetCursor(lua_State* L) {
  CPInterface* screen = InterfaceArg(L);
  const std::string cursor = RequiredStringArg(L, 2);
  if (screen) screen->SetCursor(cursor);
  return 0;
}

int GetCursor(lua_State* L) {
  CPInterface* screen = InterfaceArg(L);
  if (screen == nullptr) return 0;
  PushString(L, screen->GetCursorName());
  return 1;
}

int GetMouse(lua_State* L) {
  PushNumber(L, cfg::mouse);
  return 1;
}

// Kept in the settings, so the next write of "config.cfg" saves it.
int SetMouse(lua_State* L) {
  cfg::mouse = FloatArg(L, 1);
  return 0;
}

}  // namespace racingscript
