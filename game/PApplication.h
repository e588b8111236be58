// The game program: its application object with the start-up, the kernel
// loop and the teardown, its one window and the window procedure.
#pragma once

#include <cstdint>

#include "platform/win/Messages.h"
#include "platform/win/WinTypes.h"

class CPApplication;
extern CPApplication* g_pApplication;

class CPApplication {
 public:
  CPApplication();  // sets g_pApplication
  virtual ~CPApplication();
  CPApplication(const CPApplication&) = delete;
  CPApplication& operator=(const CPApplication&) = delete;

  // Start-up, the kernel loop and the teardown, in their fixed order.
  void Run(win::HINSTANCE instance, int showCommand);
};

// Registers the window class (named after the title) and opens the window:
// the client rectangle adjusted as for an overlapped window with a menu bar,
// centred on the screen, overlapped when windowed, else a pop-up.
HRESULT CreateMainWindow(win::HINSTANCE instance, int showCommand, win::HWND* window, bool windowed,
                         int width, int height, const char* title);

// Turns the window's messages into the kernel's suspend, resume and kill.
win::LRESULT MainWindowProc(win::HWND window, UINT message, win::WPARAM wParam, win::LPARAM lParam);

// What the game asks of the system beyond its window: opening an address in
// the user's browser. The default is the real shell; tests record instead,
// and may look at the started game just before its loop runs.
struct SPGamePlatform {
  intptr_t (*Shell)(const char* file);
  void (*BeforeLoop)();
};
extern SPGamePlatform g_GamePlatform;
SPGamePlatform DefaultGamePlatform();

// The program's entry, after it has moved to its own folder: runs the
// application, deletes it and opens the publisher's statistics page.
int GameMain();
