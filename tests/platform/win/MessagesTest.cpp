/*
 * These tests check the emulated Windows message queue. Posted messages are taken in posting order
 * by PeekMessage and GetMessage, filtered by window and message range. The quit message comes
 * after all others and passes any filter. Dispatch and Send call the window's registered procedure
 * directly, and an optional message source is polled to fill the queue. Each test starts and ends
 * with ResetMessages so that queue, procedures and source never carry over.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/win/Messages.h"

namespace {

using namespace win;

// These fake handles are only identities for matching and are never dereferenced.
const HWND kFirst = reinterpret_cast<HWND>(0x100);
const HWND kSecond = reinterpret_cast<HWND>(0x200);
// Both message numbers lie just above WM_USER (0x400).
constexpr UINT kPing = 0x0401;
constexpr UINT kPong = 0x0402;

std::vector<MSG> g_received;

// Every call is recorded in order, and the result is wParam doubled so a test can tell the
// procedure's value came back: 21 gives 42.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_received.push_back(MSG{window, message, wParam, lParam});
  return static_cast<LRESULT>(wParam) * 2;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    win::testing::ResetMessages();
    g_received.clear();
  }
  void TearDown() override { win::testing::ResetMessages(); }
};

TEST_F(Messages, PeekLeavesOrTakesTheMessageInPostingOrder) {
  MSG msg;
  // On an empty queue a peek fails; PM_NOREMOVE shows the head and PM_REMOVE takes it with all its
  // fields.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  PostMessage(kFirst, kPing, 1, -1);
  PostMessage(kFirst, kPong, 2, -2);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, kPing);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, kFirst);
  EXPECT_EQ(msg.message, kPing);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, -1);
  // GetMessage returns 1 for any message other than quit.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, kPong);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, TheQuitMessageComesLastOnceAndGetReturnsZeroForIt) {
  // Quit is posted first yet is delivered only after the ping, with a null window and the exit
  // code 3 in wParam, and only once.
  PostQuitMessage(3);
  PostMessage(kFirst, kPing, 0, 0);
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, kPing);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

struct FilterCase {
  HWND window;
  // A null window matches any window, and a range of 0 to 0 matches any message.
  UINT min, max;
  UINT expected;  // message taken first, 0 for none
};
// gtest uses this to describe the failing parameter.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << "window " << c.window << " range " << c.min << '-' << c.max;
}

// Deriving from Messages gives each parameter case the same reset before and after.
class MessageFilter : public Messages, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MessageFilter, TakesTheFirstMatchingMessage) {
  PostMessage(kFirst, kPing, 0, 0);
  PostMessage(kSecond, kPong, 0, 0);
  const FilterCase& c = GetParam();
  MSG msg;
  const BOOL found = PeekMessage(&msg, c.window, c.min, c.max, PM_REMOVE);
  EXPECT_EQ(found != 0, c.expected != 0);
  if (found) {
    EXPECT_EQ(msg.message, c.expected);
  }
}

// kPing goes to kFirst and kPong to kSecond, so a range of kPong alone skips the ping. kFirst with
// range kPong to 0x500 finds nothing, and an unknown window 0x300 matches nothing.
INSTANTIATE_TEST_SUITE_P(Filters, MessageFilter,
                         ::testing::Values(FilterCase{nullptr, 0, 0, kPing}, FilterCase{kSecond, 0, 0, kPong},
                                           FilterCase{nullptr, kPong, kPong, kPong},
                                           FilterCase{kFirst, kPong, 0x500, 0},
                                           FilterCase{reinterpret_cast<HWND>(0x300), 0, 0, 0}));

TEST_F(Messages, TheQuitMessagePassesEveryFilter) {
  PostQuitMessage(0);
  MSG msg;
  // The quit message is taken even though both the window and the range here would exclude it.
  ASSERT_TRUE(PeekMessage(&msg, kFirst, kPing, kPing, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(Messages, DispatchAndSendReachTheWindowsOwnProcedure) {
  SetWindowProc(kFirst, &RecordingProc);
  EXPECT_EQ(GetWindowProc(kFirst), &RecordingProc);
  const MSG msg{kFirst, kPing, 21, 7};
  // TranslateMessage returns false for this message, and dispatching passes the message's fields
  // to the procedure: 21 × 2 = 42, then Send gives 5 × 2 = 10.
  EXPECT_FALSE(TranslateMessage(&msg));
  EXPECT_EQ(DispatchMessage(&msg), 42);
  EXPECT_EQ(SendMessage(kFirst, kPong, 5, 0), 10);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].message, kPing);
  EXPECT_EQ(g_received[0].lParam, 7);
  EXPECT_EQ(g_received[1].message, kPong);
  MSG none;
  EXPECT_FALSE(PeekMessage(&none, nullptr, 0, 0, PM_NOREMOVE));  // sending does not queue

  // No procedure: nothing is called.
  const MSG other{kSecond, kPing, 1, 0};
  // With no procedure registered, dispatch and send return 0; a quit message with no window is not
  // dispatched anywhere.
  EXPECT_EQ(DispatchMessage(&other), 0);
  EXPECT_EQ(SendMessage(kSecond, kPing, 1, 0), 0);
  const MSG quit{nullptr, WM_QUIT, 0, 0};
  EXPECT_EQ(DispatchMessage(&quit), 0);
  SetWindowProc(kFirst, nullptr);
  EXPECT_EQ(SendMessage(kFirst, kPing, 1, 0), 0);
  EXPECT_EQ(g_received.size(), 2u);
}

TEST_F(Messages, TheSourceFillsTheQueueBeforeEveryPeekAndGet) {
  // The lambda must be captureless, so it reaches the recorded calls through a static.
  static std::vector<bool> s_calls;
  s_calls.clear();
  SetMessageSource([](bool wait) {
    s_calls.push_back(wait);
    if (wait) PostMessage(kFirst, kPong, 0, 0);  // the event the caller waited for
    return true;
  });
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, kPong);
  // The peek asks the source once without waiting. GetMessage asks without waiting, finds nothing,
  // then asks with waiting, and that call posts the pong.
  EXPECT_EQ(s_calls, (std::vector<bool>{false, false, true}));
}

TEST_F(Messages, GetFailsWhenNothingCanArrive) {
  MSG msg;
  // With no source, or a source reporting that nothing can arrive, GetMessage returns -1 rather
  // than blocking.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), -1);  // no source
  SetMessageSource([](bool) { return false; });
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), -1);
}

}  // namespace
