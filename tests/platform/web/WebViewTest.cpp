// A web page in the black area of dialog 101, from a local file: it loads,
// runs its script, fills the area on the screen, and goes away cleanly.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/web/NativeWindow.h"
#include "platform/web/WebView.h"
#include "tests/platform/web/GtkHelpers.h"
#include "tests/platform/web/XServer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace web;

// Proc is a plain function and cannot capture, so this global is how it reaches the callback the
// running test passed to Run; TearDown nulls it so a later dialog never calls into a finished
// fixture.
std::function<void(HWND)>* g_onInit = nullptr;

// On WM_INITDIALOG it hands the new dialog to the test's callback; WM_CLOSE ends the dialog with
// 1002; every message returns 0.
INT_PTR Proc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG && g_onInit) (*g_onInit)(dialog);
  if (message == WM_CLOSE) EndDialog(dialog, 1002);
  return 0;
}

class WebViewTest : public testing::Test {
 protected:
  void SetUp() override {
    // The first call to Display starts Xvfb and sets DISPLAY and GDK_BACKEND, so this must run
    // before any dialog opens; on failure the assertion prints the reason.
    ASSERT_FALSE(testsupport::XServer::Display().empty()) << testsupport::XServer::Problem();
  }
  void TearDown() override { g_onInit = nullptr; }

  // The callback is kept in a member so it outlives this call while the modal dialog runs, and Run
  // returns only when something ends the dialog.
  INT_PTR Run(std::function<void(HWND)> onInit) {
    onInit_ = std::move(onInit);
    g_onInit = &onInit_;
    return DialogBoxParam(101, nullptr, Proc, 0);
  }

  std::function<void(HWND)> onInit_;
  testsupport::TempFolder folder_;
};

// Reads one screen pixel by grabbing a 1×1 pixbuf of the root window at screen coordinates and
// comparing its first three bytes as red, green and blue; a failed grab counts as no match.
bool PixelIs(int x, int y, int r, int g, int b) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!shot) return false;
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  const bool same = p[0] == r && p[1] == g && p[2] == b;
  g_object_unref(shot);
  return same;
}

TEST_F(WebViewTest, ALocalPageLoadsRunsItsScriptAndFillsTheArea) {
  // The script sets the title, so a matching title proves the script ran and not just that the
  // page loaded; margin 0 lets the red reach every edge of the area.
  folder_.Write("page.html",
                "<html><head><script>document.title = 'script ran';</script></head>"
                "<body style='margin:0; background:#ff0000'></body></html>");
  const std::string address = "file://" + (folder_.Path() / "page.html").string();
  std::unique_ptr<WebView> view;
  // Failures inside the callbacks only leave those lambdas, so results are stored in these flags
  // and checked after Run returns.
  bool loaded = false, painted = false;
  Run([&](HWND dialog) {
    HWND area = GetDlgItem(dialog, 1026);
    view = WebView::Create(area);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Navigate(address));
    testsupport::PollFromLoop(
        [area] {
          // The page is the single child of the area's GTK container; it may be absent until the
          // view has attached it.
          GtkWidget* page = gtk_bin_get_child(GTK_BIN(NativeWidget(area)));
          return page && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(page)) &&
                 g_strcmp0(webkit_web_view_get_title(WEBKIT_WEB_VIEW(page)), "script ran") == 0;
        },
        [&, dialog, area](bool done) {
          // done is false when the 120-second poll ran out before the title appeared.
          loaded = done;
          GtkWidget* page = gtk_bin_get_child(GTK_BIN(NativeWidget(area)));
          ASSERT_TRUE(page && WEBKIT_IS_WEB_VIEW(page));
          RECT client;
          GetClientRect(area, &client);
          // The client rectangle starts at 0,0, so its right and bottom are the area's width and
          // height.
          EXPECT_EQ(gtk_widget_get_allocated_width(page), client.right);
          EXPECT_EQ(gtk_widget_get_allocated_height(page), client.bottom);
          EXPECT_EQ(view->Address(), address);
          RECT r;
          // GetWindowRect gives screen coordinates, which PixelIs needs because it reads from the
          // root window.
          GetWindowRect(area, &r);
          // The page's red shows on the screen across the area.
          testsupport::PollFromLoop(
              [r] {
                // Samples just inside the top-left corner, just inside the bottom-right one and
                // the centre; for left 10 and right 110 the x values are 11, 108 and 60.
                return PixelIs(r.left + 1, r.top + 1, 255, 0, 0) &&
                       PixelIs(r.right - 2, r.bottom - 2, 255, 0, 0) &&
                       PixelIs((r.left + r.right) / 2, (r.top + r.bottom) / 2, 255, 0, 0);
              },
              [&, dialog](bool red) {
                painted = red;
                // Ending the dialog here is what lets Run return in the outer test.
                EndDialog(dialog, 7);
              });
        });
  });
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(painted);
  // Released after its dialog has gone, as the launcher does.
  view.reset();
}

TEST_F(WebViewTest, AViewReleasedWhileTheDialogRunsLeavesTheAreaEmpty) {
  Run([](HWND dialog) {
    HWND area = GetDlgItem(dialog, 1026);
    auto view = WebView::Create(area);
    ASSERT_NE(view, nullptr);
    // Releasing the view must take its page out of the area at once, while the dialog still runs.
    view.reset();
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(NativeWidget(area))), nullptr);
    // This second view is a temporary and is released at the end of the statement.
    EXPECT_NE(WebView::Create(area), nullptr);  // and it can take another
    EndDialog(dialog, 1);
  });
}

TEST_F(WebViewTest, OnlyAnEmptyBlackAreaOfARunningDialogTakesAView) {
  HWND staleArea = nullptr;
  Run([&](HWND dialog) {
    staleArea = GetDlgItem(dialog, 1026);
    // Create refuses a control other than area 1026, the dialog itself, a null handle, and an area
    // that already holds a view.
    EXPECT_EQ(WebView::Create(GetDlgItem(dialog, 1003)), nullptr);
    EXPECT_EQ(WebView::Create(dialog), nullptr);
    EXPECT_EQ(WebView::Create(nullptr), nullptr);
    auto first = WebView::Create(staleArea);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WebView::Create(staleArea), nullptr);
    // An empty address is refused and leaves Address empty.
    EXPECT_FALSE(first->Navigate(""));
    EXPECT_EQ(first->Address(), "");
    EndDialog(dialog, 1);
  });
  // The handle is stale once the dialog has ended, and Create must refuse it too.
  EXPECT_EQ(WebView::Create(staleArea), nullptr);
}

}  // namespace
