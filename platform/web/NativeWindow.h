// Inside platform/web only: the GTK widget behind a window handle.
#pragma once

#include <gtk/gtk.h>

#include "platform/web/Dialog.h"

namespace web {

// Null for a handle that is null or whose dialog has ended.
GtkWidget* NativeWidget(HWND window);

// Starts GTK once (false without a display). The process keeps the C
// locale, so numbers read and written by the programs never depend on it.
bool EnsureToolkit();

}  // namespace web
