// The program's top-level window in the shape of the Win32 calls the game
// makes: a window class with its procedure, icon and cursor, a window made
// from it, its rectangles, the screen size and the default procedure. Each
// window is an SDL window made for OpenGL, so the device layer can make its
// context on it (GetNativeWindow).
//
// Frame metrics. Ours are fixed, whatever the desktop draws:
//   a thick (sizing) frame is 4 pixels on each side, a thin dialog frame 3,
//   a plain border 1; a caption is 19 pixels high, a menu bar 19.
// AdjustWindowRect adds exactly these to a client rectangle.
//
// Sizes. A window is given its outer rectangle, as on Windows, and keeps
// around its client area the non-client area of an overlapped window with a
// caption, a thick frame and a menu bar (4 left, right and bottom, 4 + 19 + 19
// on top), whatever its style. So the rectangle that AdjustWindowRect makes
// for that style with a menu bar gives a client area of exactly the size
// asked for, in a bordered or a pop-up window alike: the renderer's back
// buffer fits the client area. (Windows would leave the menu bar's height to
// the client area of a window without a menu, and give a pop-up window the
// whole rectangle.) The desktop's window manager draws the real frame of a
// bordered window; a pop-up window has none. GetWindowRect reports the outer
// rectangle around the client area wherever it is.
//
// Messages. Before every peek or get of the thread's queue (Messages.h) the
// window layer takes the system's pending events and posts, to the window
// they concern:
//   the window closed, or the program asked to end (a signal) -> WM_CLOSE;
//   minimised                                  -> WM_SIZE, SIZE_MINIMIZED, 0;
//   shown, restored, maximised or resized      -> WM_SIZE, SIZE_RESTORED, the
//                                                 client width and height;
//   keyboard focus gained                      -> WM_ACTIVATE, WA_ACTIVE;
//   keyboard focus lost                        -> WM_ACTIVATE, WA_INACTIVE.
// WM_SIZE is posted only when the window's state or client size changes, as
// on Windows (a restore that shows the window again gives one message). The
// system does not say whether a mouse click activated the window, so every
// activation is WA_ACTIVE, never WA_CLICKACTIVE.
// While the mouse moves over a window, WM_SETCURSOR is sent to it (wParam the
// window, lParam HTCLIENT and WM_MOUSEMOVE). The cursor shown over the window
// is the one its procedure sets with SetCursor while handling it; a procedure
// that sets none leaves the cursor hidden. DefWindowProc sets the class
// cursor.
// Every system event is also handed, before it is translated, to each event
// listener (AddEventListener): the input layer takes its keys, mouse and
// focus from there.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/win/Messages.h"
#include "platform/win/WinTypes.h"

namespace win {

using ATOM = WORD;
using LPCSTR = const char*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

constexpr WORD LOWORD(uintptr_t value) {
  return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t value) {
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}

// A resource given by number in place of a name.
inline LPCSTR MAKEINTRESOURCE(WORD id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// The standard arrow cursor (LoadCursor with no instance).
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);

// System colours for GetSysColorBrush.
constexpr int COLOR_WINDOW = 5;

// Messages this layer sends besides those of Messages.h, and hit-test codes.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr LRESULT HTCLIENT = 1;

// The program's icon: a small picture of ours (a ship over a starry square).
constexpr WORD IDI_PROGRAM = 107;

using EventListener = void (*)(const void* sdlEvent);

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
};

// Registers a window class under its name (compared without regard to case).
// 0 when the class has no procedure or no name, or the name is taken. The
// class icon is also the small icon. The background is never painted: the
// renderer covers the client area. Menus are not made (lpszMenuName is kept
// unused).
ATOM RegisterClass(const WNDCLASS* windowClass);

// Grows a client rectangle to the window rectangle of a window of this style,
// with the frame metrics above. FALSE for a null rectangle.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// Makes a top-level window of a registered class: bordered and resizable
// with WS_THICKFRAME, bordered with WS_CAPTION, borderless with WS_POPUP;
// shown at once with WS_VISIBLE. The rectangle is the outer one (see Sizes
// above). Null when the class is not registered, a parent is given (child
// windows are not made here) or the system cannot make the window; the
// reason goes to standard error. The class procedure receives the window's
// messages from then on; extended styles, the menu and the parameter are not
// used.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);

// Sends WM_DESTROY to the window's procedure, then closes the window; its
// handle is then invalid and messages still queued for it go nowhere.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// Shows, hides, minimises, maximises or restores the window. Returns
// whether it was visible before; FALSE also for an invalid handle or an
// unknown command (which does nothing). Showing waits a few seconds at most
// for the window manager; when it has not shown the window by then, a line
// goes to standard error, the program goes on, and the window shows (with
// its WM_SIZE) whenever the window manager gets to it.
BOOL ShowWindow(HWND window, int command);
// Nothing waits to be painted (the renderer draws every frame): TRUE for a
// window, FALSE for an invalid handle.
BOOL UpdateWindow(HWND window);

// The outer rectangle in screen coordinates, and the client rectangle
// (0, 0, width, height). FALSE, with the rectangle untouched, for an invalid
// handle or a null rectangle.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);

// SM_CXSCREEN and SM_CYSCREEN: the size of the desktop's display mode on the
// first display; 0 for any other index or when there is no display.
int GetSystemMetrics(int index);

// WM_CLOSE destroys the window; WM_SETCURSOR over the client area sets the
// class cursor and returns TRUE; everything else returns 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// IDC_ARROW with no instance; null for any other cursor.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Shows the cursor over the program's windows, or hides it with null.
// Returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
// IDI_PROGRAM (107) of the program, whatever the instance; null for any
// other icon. The class icon becomes the window's icon.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// A handle standing for the system colour's brush (COLOR_WINDOW).
HBRUSH GetSysColorBrush(int index);

// The SDL_Window of a window, for the device layer; null for an invalid
// handle.
void* GetNativeWindow(HWND window);

// Every system event goes to each listener (a pointer to an SDL_Event), in
// the order they were added; adding one twice adds it once.
void AddEventListener(EventListener listener);
void RemoveEventListener(EventListener listener);

namespace testing {
// Closes every window without messages, forgets the classes, the listeners
// and the cursor, removes the message source and shuts the video system
// down, so the next window starts the video driver SDL_VIDEODRIVER names.
void ResetWindows();
// How long ShowWindow waits for the window manager to map a window (until
// ResetWindows).
void SetMapWait(std::chrono::milliseconds limit);
}  // namespace testing

}  // namespace win
