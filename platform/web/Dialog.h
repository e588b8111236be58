// Modal dialogs built from dialog templates, in the shape the launcher's code
// calls them on Windows: a dialog procedure receives WM_INITDIALOG, WM_COMMAND
// (a button's id in the low word) and WM_CLOSE; EndDialog ends the modal loop
// and DialogBoxParam returns the value given to it. Drawn with GTK 3.
//
// Sizes in a template are dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down, so the
// dialog keeps its proportions whatever font the system gives it.
//
// Window handles stay valid while their dialog runs; calls with a handle
// that is null or whose dialog has ended fail (false, 0 or null) and do
// nothing else.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

namespace web {

struct Window;
using HWND = Window*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT BM_CLICK = 0x00F5;  // press a button as a click would
constexpr WORD BN_CLICKED = 0;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr WORD LOWORD(uintptr_t value) {
  return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t value) {
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}

// One control of a dialog template.
enum class DialogItemKind {
  Button,     // a push button, drawn flat
  BlackRect,  // a black rectangle; it can hold a web view (WebView.h)
};

struct DialogItem {
  int id;
  DialogItemKind kind;
  const char* text;  // Windows-1251 bytes
  short x, y, cx, cy;
  bool visible;
  bool enabled;
  bool tabStop;
};

struct DialogTemplate {
  bool caption;  // a title bar; without it the dialog is a bare popup
  bool border;   // a one-pixel frame around the client area
  short x, y, cx, cy;
  int pointSize;
  const char* fontFace;  // the nearest installed face is used
  const char* title;
  const DialogItem* items;
  int itemCount;
};

// The dialog templates of this program, by resource id; null for an unknown id.
const DialogTemplate* FindDialogResource(int id);

// Runs a dialog modally and returns the value passed to EndDialog; -1 when the
// dialog cannot be shown (no display, no such resource, no procedure).
INT_PTR DialogBoxParam(int resourceId, HWND owner, DLGPROC procedure, LPARAM parameter);
INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DLGPROC procedure, LPARAM parameter);

// Ends the modal loop once the current message has been handled.
bool EndDialog(HWND dialog, INT_PTR result);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);

// Texts are Windows-1251 bytes.
bool SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);

// The window's rectangle on the screen (the dialog's includes its frame).
bool GetWindowRect(HWND window, RECT* rect);
// The client area: left and top 0, right and bottom its size.
bool GetClientRect(HWND window, RECT* rect);
// A dialog moves on the screen; a control within its dialog's client area.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
bool IsWindowVisible(HWND window);
bool IsWindowEnabled(HWND window);
// Dialog units to pixels with the dialog's own font.
bool MapDialogRect(HWND dialog, RECT* rect);

// The size of the primary screen in pixels; 0 without a display.
int GetSystemMetrics(int index);

// A dialog hands every message to its procedure; a button takes BM_CLICK
// (ignored while it is disabled) and tells its dialog with WM_COMMAND.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same, delivered from the running dialog's loop after what is waiting.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Nothing further happens to the messages a dialog procedure passes on.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Ends the running modal loop as a quit message would (the dialog returns 0);
// nothing happens when no dialog runs.
void PostQuitMessage(int exitCode);

}  // namespace web
