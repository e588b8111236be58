// Dialogs from templates on a real X server (our own Xvfb): dialog 101's
// controls, geometry in dialog units, clicks, closing and bad handles.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/Dialog.h"
#include "platform/web/NativeWindow.h"
#include "tests/platform/web/GtkHelpers.h"
#include "tests/platform/web/XServer.h"

namespace {

using namespace web;

constexpr UINT kTestEnd = 0x8001;  // a message of the test's own: end with 55

// Collects what RecordingProc sees: every message, and for each WM_COMMAND its wParam and lParam.
// onInit lets a test act from inside WM_INITDIALOG.
struct Recorder {
  std::vector<UINT> messages;
  std::vector<WPARAM> commands;
  std::vector<LPARAM> senders;
  std::function<void(HWND)> onInit;
};
// RecordingProc gets no context of its own, so it reaches the fixture's recorder through this
// pointer. SetUp sets it and TearDown clears it.
Recorder* g_recorder = nullptr;

// Records the message first, then ends the dialog: with the control id for a command, 1002 for
// WM_CLOSE, and 55 for kTestEnd. It always returns 0.
INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  g_recorder->messages.push_back(message);
  switch (message) {
    case WM_INITDIALOG:
      if (g_recorder->onInit) g_recorder->onInit(dialog);
      break;
    case WM_COMMAND:
      g_recorder->commands.push_back(wParam);
      g_recorder->senders.push_back(lParam);
      EndDialog(dialog, LOWORD(wParam));
      break;
    case WM_CLOSE:
      EndDialog(dialog, 1002);
      break;
    case kTestEnd:
      EndDialog(dialog, 55);
      break;
  }
  return 0;
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // Every test here needs the X display; Problem() explains why there is none.
    ASSERT_FALSE(testsupport::XServer::Display().empty()) << testsupport::XServer::Problem();
    g_recorder = &recorder_;
  }
  void TearDown() override { g_recorder = nullptr; }

  // Runs template 101 modally, with no parent, until something calls EndDialog.
  INT_PTR Run() { return DialogBoxParam(101, nullptr, RecordingProc, 0); }

  // Runs `check` once the dialog is on the screen and laid out, then ends it.
  void WhenShown(std::function<void(HWND)> check) {
    // Replaces onInit. Tests that wrap it must call WhenShown first. Whether or not the dialog
    // appears, kTestEnd is posted so Run returns 55 instead of blocking.
    recorder_.onInit = [check](HWND dialog) {
      testsupport::PollFromLoop(
          [dialog] {
            // Widgets are looked up by the name "zrv-item-" plus the control id. A width above 1
            // means layout has given area 1026 its real size.
            GtkWidget* area = testsupport::FindWidget(testsupport::RunningDialogWindow(), "zrv-item-1026");
            return area && gtk_widget_get_mapped(area) && gtk_widget_get_allocated_width(area) > 1;
          },
          [dialog, check](bool shown) {
            EXPECT_TRUE(shown) << "the dialog never appeared";
            if (shown) check(dialog);
            PostMessage(dialog, kTestEnd, 0, 0);
          });
    };
  }

  Recorder recorder_;
};

// One control of dialog 101. Position and size are in dialog units, and visible and enabled are
// the expected states.
struct Item {
  int id;
  const char* text;
  int x, y, cx, cy;
  bool visible;
  bool enabled;
};

// 1000 and 1001 are hidden and disabled; HiddenAndDisabledButtonsCannotBeClicked relies on that.
constexpr Item kItems[] = {
    {1000, "Start Game", 7, 289, 90, 14, false, false},
    {1001, "Options", 250, 310, 68, 14, false, false},
    {1002, "Exit", 373, 310, 63, 14, true, true},
    {1026, "", 7, 7, 429, 298, true, true},
    {1003, "Start in windowed mode", 103, 310, 85, 14, true, true},
    {1004, "Start in fullscreen mode", 7, 310, 90, 14, true, true},
};

TEST_F(DialogTest, Dialog101HasItsControlsWhereTheTemplatePutsThem) {
  WhenShown([](HWND dialog) {
    // Four horizontal and eight vertical dialog units are one average character, so the mapped
    // rectangle gives the font's base units in pixels.
    RECT units{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    // The dialog font's base units: a plausible small sans-serif font.
    EXPECT_GE(units.right, 4);
    EXPECT_LE(units.right, 12);
    EXPECT_GE(units.bottom, 10);
    EXPECT_LE(units.bottom, 24);

    // The template's size in dialog units; its mapped right and bottom must equal the client size.
    RECT size{0, 0, 443, 331};
    MapDialogRect(dialog, &size);
    RECT window, client;
    ASSERT_TRUE(GetWindowRect(dialog, &window));
    ASSERT_TRUE(GetClientRect(dialog, &client));
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    EXPECT_EQ(window.right - window.left, size.right + 2);  // a one-pixel frame
    EXPECT_EQ(window.bottom - window.top, size.bottom + 2);

    GtkWidget* top = testsupport::RunningDialogWindow();
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(top)));
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    EXPECT_EQ(x, 100);  // where WM_INITDIALOG moved it
    EXPECT_EQ(y, 50);

    for (const Item& item : kItems) {
      SCOPED_TRACE(item.id);
      HWND control = GetDlgItem(dialog, item.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(GetDlgCtrlID(control), item.id);
      char text[64];
      GetWindowText(control, text, sizeof text);
      EXPECT_STREQ(text, item.text);
      EXPECT_EQ(IsWindowVisible(control), item.visible);
      EXPECT_EQ(IsWindowEnabled(control), item.enabled);

      // Width and height sit in right and bottom, so the mapped result can be compared with pixel
      // sizes directly.
      RECT expected{item.x, item.y, item.cx, item.cy};  // each field maps on its own
      MapDialogRect(dialog, &expected);
      RECT r;
      ASSERT_TRUE(GetWindowRect(control, &r));
      // Screen position minus the window's origin and its one-pixel frame gives the
      // client-relative position that the template implies.
      EXPECT_EQ(r.left - window.left - 1, expected.left);
      EXPECT_EQ(r.top - window.top - 1, expected.top);
      EXPECT_EQ(r.right - r.left, expected.right);
      EXPECT_EQ(r.bottom - r.top, expected.bottom);
      // Only visible controls are compared against their GTK allocation.
      if (item.visible) {
        // GTK really placed it there.
        GtkAllocation a;
        gtk_widget_get_allocation(testsupport::FindWidget(top, "zrv-item-" + std::to_string(item.id)), &a);
        EXPECT_EQ(a.x, expected.left);
        EXPECT_EQ(a.y, expected.top);
        EXPECT_EQ(a.width, expected.right);
        EXPECT_EQ(a.height, expected.bottom);
      }
    }
  });
  // Wraps the onInit set by WhenShown. The position and visibility checks run before the move to
  // 100, 50, and only then does polling start.
  recorder_.onInit = [next = recorder_.onInit](HWND dialog) {
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 0);  // the template's position until moved
    EXPECT_EQ(r.top, 0);
    EXPECT_FALSE(IsWindowVisible(dialog));  // shown only after WM_INITDIALOG
    MoveWindow(dialog, 100, 50, r.right - r.left, r.bottom - r.top, true);
    next(dialog);
  };
  EXPECT_EQ(Run(), 55);
}

TEST_F(DialogTest, TheBlackAreaIsBlackOnTheScreen) {
  WhenShown([](HWND dialog) {
    RECT area;
    GetWindowRect(GetDlgItem(dialog, 1026), &area);
    // A 1-by-1 grab of the root window at the centre of area 1026. The sum of its first three
    // channels is 0 only for black.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), (area.left + area.right) / 2,
                                                 (area.top + area.bottom) / 2, 1, 1);
    ASSERT_NE(shot, nullptr);
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    EXPECT_EQ(p[0] + p[1] + p[2], 0);
    g_object_unref(shot);
  });
  EXPECT_EQ(Run(), 55);
}

TEST_F(DialogTest, ScreenSizeIsTheDisplays) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // An index the code does not answer gives 0.
  EXPECT_EQ(GetSystemMetrics(42), 0);
}

TEST_F(DialogTest, AClickEndsTheDialogWithTheButtonsId) {
  for (int id : {1002, 1003, 1004}) {
    SCOPED_TRACE(id);
    // A fresh recorder for each id, so the single-command checks see only this round.
    recorder_ = Recorder{};
    HWND button = nullptr;
    // The button is captured by reference so the WM_COMMAND sender can be compared with it after
    // Run.
    recorder_.onInit = [id, &button](HWND dialog) {
      button = GetDlgItem(dialog, id);
      PostMessage(button, BM_CLICK, 0, 0);
    };
    EXPECT_EQ(Run(), id);
    ASSERT_EQ(recorder_.commands.size(), 1u);
    EXPECT_EQ(LOWORD(recorder_.commands[0]), id);
    EXPECT_EQ(HIWORD(recorder_.commands[0]), BN_CLICKED);
    EXPECT_EQ(recorder_.senders[0], reinterpret_cast<LPARAM>(button));
  }
}

TEST_F(DialogTest, HiddenAndDisabledButtonsCannotBeClicked) {
  recorder_.onInit = [](HWND dialog) {
    // Both clicks are posted ahead of kTestEnd, so any command they caused would be recorded
    // before the dialog ends.
    PostMessage(GetDlgItem(dialog, 1000), BM_CLICK, 0, 0);
    PostMessage(GetDlgItem(dialog, 1001), BM_CLICK, 0, 0);
    PostMessage(dialog, kTestEnd, 0, 0);
  };
  EXPECT_EQ(Run(), 55);
  EXPECT_TRUE(recorder_.commands.empty());
}

TEST_F(DialogTest, AMouseClickOnTheScreenReachesTheProcedure) {
  recorder_.onInit = [](HWND dialog) {
    testsupport::PollFromLoop(
        [] {
          GtkWidget* button = testsupport::FindWidget(testsupport::RunningDialogWindow(), "zrv-item-1004");
          return button && gtk_widget_get_mapped(button);
        },
        [dialog](bool shown) {
          EXPECT_TRUE(shown);
          // Mapped here is a request still on its way to the X server; a
          // click that arrives first falls on the root window and is lost.
          // After the round trip the server shows the button, and its click
          // comes in after the map.
          gdk_display_sync(gdk_display_get_default());
          RECT r;
          GetWindowRect(GetDlgItem(dialog, 1004), &r);
          const std::string x = std::to_string((r.left + r.right) / 2),
                            y = std::to_string((r.top + r.bottom) / 2);
          const char* argv[] = {"xdotool", "mousemove", "--sync", x.c_str(),
                                y.c_str(), "click",     "1",      nullptr};
          GError* error = nullptr;
          // The pointer move and click run as a separate process. On success the click ends the
          // dialog with 1004; on any failure kTestEnd is posted so Run still returns.
          if (!shown || !g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                       nullptr, nullptr, nullptr, &error)) {
            ADD_FAILURE() << "no click: " << (error ? error->message : "the dialog never appeared");
            if (error) g_error_free(error);
            PostMessage(dialog, kTestEnd, 0, 0);
          }
        });
  };
  EXPECT_EQ(Run(), 1004);
}

TEST_F(DialogTest, ClosingTheWindowSendsWmClose) {
  recorder_.onInit = [](HWND) {
    testsupport::PollFromLoop([] { return testsupport::RunningDialogWindow() != nullptr; },
                              [](bool shown) {
                                ASSERT_TRUE(shown);
                                // Closing the GTK window must reach the procedure as WM_CLOSE. The
                                // empty command list shows the 1002 came from there and not from
                                // the Exit button.
                                gtk_window_close(GTK_WINDOW(testsupport::RunningDialogWindow()));
                              });
  };
  EXPECT_EQ(Run(), 1002);
  EXPECT_NE(std::find(recorder_.messages.begin(), recorder_.messages.end(), WM_CLOSE),
            recorder_.messages.end());
  EXPECT_TRUE(recorder_.commands.empty());
}

TEST_F(DialogTest, EndingDuringInitialisationNeverShowsTheDialog) {
  // Ending inside WM_INITDIALOG returns at once: no window remains, and no message after
  // WM_INITDIALOG is delivered.
  recorder_.onInit = [](HWND dialog) { EndDialog(dialog, 9); };
  EXPECT_EQ(Run(), 9);
  EXPECT_EQ(testsupport::RunningDialogWindow(), nullptr);
  EXPECT_EQ(recorder_.messages, std::vector<UINT>{WM_INITDIALOG});
}

TEST_F(DialogTest, AQuitMessageEndsTheDialogWithZero) {
  recorder_.onInit = [](HWND dialog) {
    testsupport::PollFromLoop([] { return testsupport::RunningDialogWindow() != nullptr; },
                              [](bool) { PostQuitMessage(0); });
  };
  EXPECT_EQ(Run(), 0);
  PostQuitMessage(0);  // no dialog: nothing happens
}

TEST_F(DialogTest, TextsAreWindows1251) {
  recorder_.onInit = [](HWND dialog) {
    const char cyrillic[] = "\xc7\xee\xf0\xe2\xe0\xed";  // "Zorvane" in Cyrillic letters
    // The title is stored converted, as GTK sees it. GetWindowText must give back the original six
    // bytes.
    EXPECT_TRUE(SetWindowText(dialog, cyrillic));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(NativeWidget(dialog))),
                 "\xd0\x97\xd0\xbe\xd1\x80\xd0\xb2\xd0\xb0\xd0\xbd");
    char back[16];
    EXPECT_EQ(GetWindowText(dialog, back, sizeof back), 6);
    EXPECT_STREQ(back, cyrillic);
    // A 4-byte buffer takes 3 characters and the terminator.
    EXPECT_EQ(GetWindowText(dialog, back, 4), 3);  // cut to the buffer
    EXPECT_TRUE(SetWindowText(GetDlgItem(dialog, 1003), "Go"));
    EndDialog(dialog, 1);
  };
  EXPECT_EQ(Run(), 1);
}

TEST_F(DialogTest, BadOrStaleHandlesDoNothing) {
  HWND saved = nullptr, savedButton = nullptr;
  // Handles saved during initialisation are stale once Run returns, and are used below.
  recorder_.onInit = [&](HWND dialog) {
    saved = dialog;
    savedButton = GetDlgItem(dialog, 1003);
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
    EXPECT_EQ(GetDlgItem(savedButton, 1003), nullptr);  // a control is no dialog
    EXPECT_FALSE(EndDialog(savedButton, 3));
    EndDialog(dialog, 1);
  };
  EXPECT_EQ(Run(), 1);
  RECT r;
  // The buffer starts non-empty so the check shows that GetWindowText clears it for a bad handle.
  char text[8] = "x";
  for (HWND stale : {saved, savedButton, static_cast<HWND>(nullptr)}) {
    EXPECT_FALSE(SetWindowText(stale, "x"));
    EXPECT_EQ(GetWindowText(stale, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(GetWindowRect(stale, &r));
    EXPECT_FALSE(GetClientRect(stale, &r));
    EXPECT_FALSE(MoveWindow(stale, 0, 0, 1, 1, true));
    EXPECT_FALSE(EndDialog(stale, 1));
    EXPECT_FALSE(PostMessage(stale, BM_CLICK, 0, 0));
    EXPECT_EQ(SendMessage(stale, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(GetDlgItem(stale, 1003), nullptr);
    EXPECT_FALSE(IsWindowVisible(stale));
    EXPECT_FALSE(MapDialogRect(stale, &r));
  }
  // An unknown template and a null procedure are both refused with -1 without running a dialog.
  EXPECT_EQ(DialogBoxParam(999, nullptr, RecordingProc, 0), -1);
  EXPECT_EQ(DialogBoxParam(101, nullptr, nullptr, 0), -1);
}

}  // namespace
