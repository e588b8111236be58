// The launcher's dialog (resource 101): the publisher's page above, buttons
// to start the game windowed or full screen, and one to exit. Starting the
// game first rewrites "config.cfg" with the chosen window mode.
#pragma once

#include "platform/web/Dialog.h"

constexpr int IDD_LAUNCHER = 101;
constexpr int IDC_START_GAME = 1000;  // hidden and disabled; nothing handles it
constexpr int IDC_OPTIONS = 1001;     // hidden and disabled; would start "Options.exe"
constexpr int IDC_EXIT = 1002;
constexpr int IDC_START_WINDOWED = 1003;
constexpr int IDC_START_FULLSCREEN = 1004;
constexpr int IDC_WEB_AREA = 1026;

// The title the dialog shows.
extern const char kLauncherTitle[];

web::INT_PTR LauncherDialogProc(web::HWND dialog, UINT message, web::WPARAM wParam, web::LPARAM lParam);

// Rewrites "config.cfg" as the game reads it: the screen and sound values the
// file holds (defaults for those it lacks), the window mode given, and
// nothing else. The file is replaced whole or, when it cannot be written,
// left as it was (with a log line).
void RewriteConfig(bool fullScreen);
