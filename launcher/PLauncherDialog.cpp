#include "launcher/PLauncherDialog.h"

#include <string>
#include <utility>

#include "engine/config/PConfig.h"
#include "engine/config/PDator.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "launcher/PLauncher.h"
#include "launcher/PWebHost.h"

const char kLauncherTitle[] = "Zorvane";

void RewriteConfig(bool fullScreen) {
  // The screen and sound values the file holds, read line by line by the
  // settings loader's own rule with the keys compared in lower case; every
  // other key is dropped and "fullscreen" is the button's to decide.
  SPConfigBlock block;
  CPIntDator width(&block.screenWidth), height(&block.screenHeight), bpp(&block.screenBPP);
  CPIntDator channels(&block.channels), frequency(&block.frequency), bitrate(&block.bitrate);
  CPFloatDator soundVolume(&block.soundVolume), musicVolume(&block.musicVolume);
  const std::pair<const char*, CPDator*> kept[] = {
      {"screenwidth", &width},   {"screenheight", &height},       {"screenbpp", &bpp},
      {"channels", &channels},   {"frequency", &frequency},       {"bitrate", &bitrate},
      {"soundvolume", &soundVolume}, {"musicvolume", &musicVolume},
  };

  CPDataFile file("config.cfg", false);
  if (SUCCEEDED(file.Load())) {
    CPTextStream stream(file.GetData(), file.GetSize());
    std::string line, key, value;
    int sign;
    while (stream.ReadLine(line)) {
      if (!SplitConfigLine(line, &sign, &key, &value)) continue;
      ToLower(key);
      for (const auto& [name, binding] : kept) {
        if (key == name) {
          binding->Set(value);  // a value that is no number keeps the one before
          break;
        }
      }
    }
  }

  block.fullScreen = fullScreen ? 1 : 0;
  block.statistic = 0;
  block.bboxes = 0;
  // A failed write is logged and leaves the old file; the game starts anyway.
  WriteConfigBlock(block);
}

web::INT_PTR LauncherDialogProc(web::HWND dialog, UINT message, web::WPARAM wParam, web::LPARAM lParam) {
  switch (message) {
    case web::WM_INITDIALOG: {
      web::SetWindowText(dialog, kLauncherTitle);
      web::RECT r;
      web::GetWindowRect(dialog, &r);
      const int width = r.right - r.left;
      const int height = r.bottom - r.top;
      const int x = (web::GetSystemMetrics(web::SM_CXSCREEN) - width) / 2;
      const int y = (web::GetSystemMetrics(web::SM_CYSCREEN) - height) / 2;
      web::MoveWindow(dialog, x, y, width, height, true);
      if (g_pWebHost) g_pWebHost->Release();  // one host at a time
      g_pWebHost = CreateWebHost();
      g_pWebHost->Create(web::GetDlgItem(dialog, IDC_WEB_AREA));
      break;
    }
    case web::WM_COMMAND:
      switch (web::LOWORD(wParam)) {
        case IDC_OPTIONS:
          g_LauncherPlatform.Shell("Options.exe");
          break;
        case IDC_EXIT:
          web::EndDialog(dialog, IDC_EXIT);
          break;
        case IDC_START_WINDOWED:
          RewriteConfig(false);
          web::EndDialog(dialog, IDC_START_WINDOWED);
          break;
        case IDC_START_FULLSCREEN:
          RewriteConfig(true);
          web::EndDialog(dialog, IDC_START_FULLSCREEN);
          break;
        default:
          break;
      }
      break;
    case web::WM_CLOSE:
      web::EndDialog(dialog, IDC_EXIT);
      break;
    default:
      return 0;
  }
  return web::DefWindowProc(dialog, message, wParam, lParam);
}
