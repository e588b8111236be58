// The thread's window-message queue, in the shape of the Win32 calls the
// engine makes: posted messages wait in one queue (the program has one
// thread), sent messages go straight to the window procedure registered for
// their window, and the quit message is delivered once nothing else waits.
//
// The window layer turns the system's events into messages through a message
// source, which every peek and get calls first. Tests post their own.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win/WinTypes.h"

namespace win {

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Messages, with Windows' values.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_CHAR = 0x0102;

// wParam of WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXHIDE = 4;
// Low word of WM_ACTIVATE's wParam; the high word is non-zero when minimised.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// Last argument of PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Moves the system's pending events into the queue. `wait` is true when the
// caller would block until a message arrives (GetMessage): the source may then
// wait for an event. Returns false when no message can ever arrive from it.
using MessageSource = std::function<bool(bool wait)>;
void SetMessageSource(MessageSource source);

// Registers (or with null removes) the window procedure of a window.
void SetWindowProc(HWND window, WNDPROC procedure);
WNDPROC GetWindowProc(HWND window);

// Filters as in Win32: a null window takes every message of the thread, a
// range of 0 to 0 every message. The quit message passes every filter and is
// only returned once no other matching message waits.
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Takes the next matching message, waiting on the message source when none
// waits. 0 for the quit message, -1 when nothing can ever arrive (no source,
// or the source says so), else non-zero.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Text arrives from the window layer as WM_CHAR messages of its own, so there
// is nothing to translate: always FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of the message's window; 0 when it has none.
LRESULT DispatchMessage(const MSG* msg);
// Appends a message to the queue; a null window makes it a thread message.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Asks for a quit message with the given exit code (its wParam).
void PostQuitMessage(int exitCode);
// Calls the window procedure at once and returns its result; 0 without one.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace testing {
// Empties the queue and forgets the quit request, the procedures and the source.
void ResetMessages();
}  // namespace testing

}  // namespace win
