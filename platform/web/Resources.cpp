// The dialog templates of the programs, as their resource files held them.
#include "platform/web/Dialog.h"

namespace web {
namespace {

// Dialog 101: the launcher. No caption, a thin frame; the black area 1026
// holds the publisher's page, the buttons below it start the game or exit.
// "Start Game" and "Options" exist but are hidden and disabled.
constexpr DialogItem kLauncherItems[] = {
    {1000, DialogItemKind::Button, "Start Game", 7, 289, 90, 14, false, false, true},
    {1001, DialogItemKind::Button, "Options", 250, 310, 68, 14, false, false, true},
    {1002, DialogItemKind::Button, "Exit", 373, 310, 63, 14, true, true, true},
    {1026, DialogItemKind::BlackRect, "", 7, 7, 429, 298, true, true, false},
    {1003, DialogItemKind::Button, "Start in windowed mode", 103, 310, 85, 14, true, true, true},
    {1004, DialogItemKind::Button, "Start in fullscreen mode", 7, 310, 90, 14, true, true, true},
};

constexpr DialogTemplate kLauncherDialog = {
    false,
    true,
    0,
    0,
    443,
    331,
    8,
    "MS Sans Serif",
    "",
    kLauncherItems,
    static_cast<int>(sizeof(kLauncherItems) / sizeof(kLauncherItems[0])),
};

}  // namespace

const DialogTemplate* FindDialogResource(int id) {
  switch (id) {
    case 101:
      return &kLauncherDialog;
    default:
      return nullptr;
  }
}

}  // namespace web
