// The launcher's real dialog on our own X server: centred, titled, with the
// page host in the black area showing the advertising page (a local page
// here), and each ending; then the whole road with a player's click.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/PLauncher.h"
#include "launcher/PLauncherDialog.h"
#include "launcher/PWebHost.h"
#include "tests/launcher/ClickButton.h"
#include "tests/platform/web/XServer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace web;

// Set by each ending to the check that TestProc runs right after the launcher has handled
// WM_INITDIALOG; while it is nullptr, TestProc only forwards. TearDown sets it back to nullptr.
std::function<void(HWND)>* g_afterInit = nullptr;
// The files the launcher asked the shell to open, in order; SetUp clears it, and every ending of
// the first test expects it to stay empty.
std::vector<std::string> g_shell;

// The launcher's own procedure, with the test stepping in once it has
// handled WM_INITDIALOG.
constexpr UINT kHostEvent = 0x8002;  // the test's own: hand the host an event

// Messages of kHostEvent never reach the launcher: wParam goes to the host's OnEvent as the event
// id, which must answer 1 and leave the host without its control. Every other message goes to
// LauncherDialogProc first and its result is returned unchanged.
INT_PTR TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kHostEvent) {
    EXPECT_EQ(g_pWebHost->OnEvent(static_cast<int>(wParam), 0, 0, 0), 1);
    EXPECT_FALSE(g_pWebHost->HasControl());
    return 0;
  }
  INT_PTR result = LauncherDialogProc(dialog, message, wParam, lParam);
  // The check runs after the launcher's own WM_INITDIALOG handling, so it sees the dialog already
  // centred and the page host already created.
  if (message == WM_INITDIALOG && g_afterInit) (*g_afterInit)(dialog);
  return result;
}

// Records the file instead of opening anything and answers the launcher with the fixed value 42.
intptr_t RecordShell(const char* file) {
  g_shell.push_back(file);
  return 42;
}

// Each ending starts from this file; the endings that start no game must leave it byte for byte.
const char kOld[] = "screenWidth = 800\nscreenHeight = 600\nsoundVolume = 0.3\n";

// The block a start button writes over kOld: 800 and 600 and the sound volume (0.3, written as
// 0.30) survive, keys kOld lacks take fixed values such as screenBPP 16 and channels 2, and
// fullScreen is the button's 0 or 1.
std::string Rewritten(int fullScreen) {
  return "screenWidth = 800\nscreenHeight = 600\nscreenBPP = 16\nfullScreen = " + std::to_string(fullScreen) +
         "\nstatistic = 0\nbboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 8\nsoundVolume = 0.30\n"
         "musicVolume = 0.50\n";
}

class LauncherDialog : public testing::Test {
 protected:
  void SetUp() override {
    // The dialog tests need the private X server; without one they fail here with the reason that
    // XServer reports.
    ASSERT_FALSE(testsupport::XServer::Display().empty()) << testsupport::XServer::Problem();
    folder_.Write("pads.html", "<html><body style='background:#204060'>Zorvane</body></html>");
    page_ = "file://" + (folder_.Path() / "pads.html").string();
    // Set before any dialog is created, so the host loads the local page instead of the
    // publisher's address.
    setenv("ZRV_ADVERT_PAGE", page_.c_str(), 1);
    folder_.Write("config.cfg", kOld);
    g_shell.clear();
    g_LauncherPlatform.Shell = RecordShell;
  }
  // Puts back the environment, the hook and the default platform, so later tests see none of this
  // test's fakes.
  void TearDown() override {
    unsetenv("ZRV_ADVERT_PAGE");
    g_afterInit = nullptr;
    g_LauncherPlatform = DefaultLauncherPlatform();
  }

  testsupport::TempFolder folder_;
  std::string page_;
};

TEST_F(LauncherDialog, ShowsThePageCentredAndEndsAsItsButtonsSay) {
  struct Ending {
    const char* name;
    std::function<void(HWND)> act;
    INT_PTR result;
    std::string config;
  };
  // Each act posts its messages instead of sending them, so they are handled inside
  // DialogBoxParam's loop after the check has run. The hidden-buttons ending posts Options and
  // Start Game clicks before Exit; the shell stays empty and the result is IDC_EXIT, so only the
  // Exit click takes effect.
  const Ending endings[] = {
      {"exit", [](HWND d) { PostMessage(GetDlgItem(d, IDC_EXIT), BM_CLICK, 0, 0); }, IDC_EXIT, kOld},
      {"windowed", [](HWND d) { PostMessage(GetDlgItem(d, IDC_START_WINDOWED), BM_CLICK, 0, 0); },
       IDC_START_WINDOWED, Rewritten(0)},
      {"full screen", [](HWND d) { PostMessage(GetDlgItem(d, IDC_START_FULLSCREEN), BM_CLICK, 0, 0); },
       IDC_START_FULLSCREEN, Rewritten(1)},
      {"closed", [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }, IDC_EXIT, kOld},
      {"hidden buttons do nothing",
       [](HWND d) {
         PostMessage(GetDlgItem(d, IDC_OPTIONS), BM_CLICK, 0, 0);
         PostMessage(GetDlgItem(d, IDC_START_GAME), BM_CLICK, 0, 0);
         PostMessage(GetDlgItem(d, IDC_EXIT), BM_CLICK, 0, 0);
       },
       IDC_EXIT, kOld},
      {"the host's close event quits the loop", [](HWND d) { PostMessage(d, kHostEvent, 2, 0); }, 0, kOld},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    // The start buttons rewrite "config.cfg", so each ending begins again from kOld.
    folder_.Write("config.cfg", kOld);
    std::function<void(HWND)> check = [&](HWND dialog) {
      char title[64];
      GetWindowText(dialog, title, sizeof title);
      EXPECT_STREQ(title, "Zorvane");
      RECT r;
      GetWindowRect(dialog, &r);
      // Centred on a 1024 x 768 screen: a dialog 500 pixels wide must have its left edge at (1024
      // - 500) / 2 = 262.
      EXPECT_EQ(r.left, (1024 - (r.right - r.left)) / 2);
      EXPECT_EQ(r.top, (768 - (r.bottom - r.top)) / 2);
      ASSERT_NE(g_pWebHost, nullptr);
      EXPECT_EQ(g_pWebHost->GetWindow(), GetDlgItem(dialog, IDC_WEB_AREA));
      EXPECT_TRUE(g_pWebHost->HasControl());
      EXPECT_EQ(g_WebPageAddress, page_);
      EXPECT_EQ(g_pWebHost->GetControlAddress(), page_);
      ending.act(dialog);
    };
    g_afterInit = &check;
    EXPECT_EQ(DialogBoxParam(IDD_LAUNCHER, nullptr, TestProc, 0), ending.result);
    EXPECT_EQ(folder_.Read("config.cfg"), ending.config);
    EXPECT_TRUE(g_shell.empty());
    ASSERT_NE(g_pWebHost, nullptr);
    // The next ending's WM_INITDIALOG must create a new host, so this one is closed, released and
    // the global is cleared.
    g_pWebHost->CloseControl();  // as the road does after the dialog
    g_pWebHost->Release();
    g_pWebHost = nullptr;
  }
}

TEST_F(LauncherDialog, APlayersClickOnStartInWindowedModeStartsTheGame) {
  folder_.Write("click.sh", testsupport::ClickButtonScript());
  const std::string command = "sh '" + (folder_.Path() / "click.sh").string() + "' " +
                              std::to_string(testsupport::kWindowedButton.x2) + " " +
                              std::to_string(testsupport::kWindowedButton.y2);
  int clicked = -1;
  // LauncherMain blocks in the dialog's loop on this thread, so the click script runs on another
  // one; it finds the window, waits until the button is drawn, clicks it and then waits for the
  // dialog to close.
  std::thread player([&] { clicked = std::system(command.c_str()); });
  EXPECT_EQ(LauncherMain(), 0);
  player.join();
  EXPECT_EQ(clicked, 0);
  // Start in windowed mode asks the shell for "game.exe" only, writes fullScreen 0, leaves no host
  // behind and sets the exit flag.
  EXPECT_EQ(g_shell, std::vector<std::string>{"game.exe"});
  EXPECT_EQ(folder_.Read("config.cfg"), Rewritten(0));
  EXPECT_EQ(g_pWebHost, nullptr);
  EXPECT_EQ(g_ExitFlag, 1);
}

}  // namespace
