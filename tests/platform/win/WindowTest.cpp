// The program's window: its class, rectangles and screen size, the messages
// the system's events become, the default procedure and the cursor, on SDL's
// offscreen driver with injected events; and real windows under Xvfb: one
// with a window manager, driven by xdotool, and one whose map request a
// stand-in manager holds back.
#include <SDL.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/DirectInput.h"
#include "platform/input/Events.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/platform/web/XServer.h"
#include "tests/platform/win/X11Client.h"
#include "tests/support/TempFolder.h"

// Checks the win window layer built on SDL. Most tests use SDL's offscreen driver: they create the
// main window the way the game does, push SDL events, and read the result either as posted
// messages taken off the queue by TakeMessages or as calls recorded in g_received by the window
// procedure. Reset clears windows, queued messages, input state and that record, so each test or
// case can register the class again. The RealWindow tests switch SDL to x11 on the Xvfb display
// and drive the window with xdotool through RunProgram, dispatching messages while each tool runs.
// environ feeds posix_spawnp and Openbox's filtered environment.
extern char** environ;

namespace win {
// Compares the four fields the tests fill in, so gtest can match messages against expected lists;
// PrintTo shows the message and lParam in hex on failure.
bool operator==(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}
void PrintTo(const MSG& m, std::ostream* os) {
  *os << "{hwnd " << m.hwnd << ", message 0x" << std::hex << m.message << std::dec << ", wParam " << m.wParam
      << ", lParam 0x" << std::hex << m.lParam << std::dec << "}";
}
// Field-wise equality; PrintTo gives (left, top, right, bottom) in failure output.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace win

namespace {

using win::HWND;
using win::LPARAM;
using win::LRESULT;
using win::MSG;
using win::RECT;
using win::WPARAM;

// Every call made to GameLikeProc or DefaultProc, in order. Messages that TakeMessages only takes
// off the queue do not appear here.
std::vector<MSG> g_received;

// As the game's procedure: takes close and the cursor itself, leaves the
// rest to the default procedure.
LRESULT GameLikeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning 0 for WM_CLOSE means the default procedure never destroys the window. Returning 1
  // for WM_SETCURSOR without calling SetCursor is what the cursor tests expect to leave the cursor
  // hidden.
  g_received.push_back(MSG{window, message, wParam, lParam});
  if (message == win::WM_CLOSE || message == win::WM_DESTROY) return 0;
  if (message == win::WM_SETCURSOR) return 1;
  return win::DefWindowProc(window, message, wParam, lParam);
}

// Records each call and forwards every message, so the default close, destroy and cursor handling
// can be observed.
LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_received.push_back(MSG{window, message, wParam, lParam});
  return win::DefWindowProc(window, message, wParam, lParam);
}

SDL_Window* Sdl(HWND window) {
  return static_cast<SDL_Window*>(win::GetNativeWindow(window));
}

// Also clears the registered class, so a following CreateMainWindow can register the same name
// again.
void Reset() {
  win::testing::ResetWindows();
  win::testing::ResetMessages();
  input::ResetInputState();
  g_received.clear();
}

// The game's main window: a class named after the title, the client
// rectangle adjusted as an overlapped window with a menu bar, centred on the
// screen, bordered when windowed and a pop-up otherwise.
HWND CreateMainWindow(bool windowed, int width, int height, win::WNDPROC procedure = GameLikeProc) {
  win::WNDCLASS wc;
  wc.style = win::CS_HREDRAW | win::CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hIcon = win::LoadIcon(nullptr, win::MAKEINTRESOURCE(win::IDI_PROGRAM));
  wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
  wc.hbrBackground = win::GetSysColorBrush(win::COLOR_WINDOW);
  wc.lpszClassName = "Zorvane";
  // A second registration of the name fails, whatever its case, and the helper then returns null.
  if (!win::RegisterClass(&wc)) return nullptr;
  RECT rect{0, 0, width, height};
  // Adjusted as an overlapped window with a menu even for the pop-up, so full-screen and windowed
  // windows get the same rectangle.
  win::AdjustWindowRect(&rect, win::WS_OVERLAPPEDWINDOW, 1);
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // Integer division truncates toward zero. An 808-wide window on a 1024-wide screen gives x =
  // (1024 - 808) / 2 = 108, and a 1033-wide one gives -9 / 2 = -4.
  const int x = (win::GetSystemMetrics(win::SM_CXSCREEN) - w) / 2;
  const int y = (win::GetSystemMetrics(win::SM_CYSCREEN) - h) / 2;
  return win::CreateWindowEx(0, "Zorvane", "Zorvane", windowed ? win::WS_OVERLAPPEDWINDOW : win::WS_POPUP, x,
                             y, w, h, nullptr, nullptr, nullptr, nullptr);
}

// Every message waiting now, taken off the queue.
std::vector<MSG> TakeMessages() {
  // PM_REMOVE without dispatching: posted messages are collected. Anything the layer sends
  // instead, such as WM_SETCURSOR, reaches the procedure during the peek itself.
  std::vector<MSG> taken;
  MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) taken.push_back(msg);
  return taken;
}

// As the kernel does: one message a pass, peeked, then got and dispatched.
void DispatchWaiting() {
  MSG msg;
  // The PM_NOREMOVE peek only tests for a message, so the loop stops once the queue is empty
  // instead of blocking in GetMessage. GetMessage returning 0 or -1 also ends it.
  while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE)) {
    if (win::GetMessage(&msg, nullptr, 0, 0) <= 0) return;
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
  }
}

// Addresses a window event to the window's SDL ID; data1 and data2 carry the size for
// SDL_WINDOWEVENT_SIZE_CHANGED. The ASSERT returns only from this helper, not from the calling
// test.
void PushWindowEvent(HWND window, Uint8 event, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(Sdl(window));
  e.window.event = event;
  e.window.data1 = data1;
  e.window.data2 = data2;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class OffscreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before each test, so SDL starts its video with the offscreen driver rather than a real
    // display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Reset();
  }
  void TearDown() override { Reset(); }
};

// A class needs a procedure and a real, non-empty string name; an integer resource in place of the
// name is refused. A successful registration returns at least 0xC000.
TEST_F(OffscreenWindow, ClassesNeedAProcedureAndAFreeName) {
  win::WNDCLASS good;
  good.lpfnWndProc = DefaultProc;
  good.lpszClassName = "Zorvane";
  win::WNDCLASS noProcedure = good;
  noProcedure.lpfnWndProc = nullptr;
  win::WNDCLASS noName = good;
  noName.lpszClassName = nullptr;
  win::WNDCLASS emptyName = good;
  emptyName.lpszClassName = "";
  win::WNDCLASS atomName = good;
  atomName.lpszClassName = win::MAKEINTRESOURCE(7);

  EXPECT_EQ(win::RegisterClass(nullptr), 0);
  EXPECT_EQ(win::RegisterClass(&noProcedure), 0);
  EXPECT_EQ(win::RegisterClass(&noName), 0);
  EXPECT_EQ(win::RegisterClass(&emptyName), 0);
  EXPECT_EQ(win::RegisterClass(&atomName), 0);
  EXPECT_GE(win::RegisterClass(&good), 0xC000);

  // Class names compare without regard to case: the upper-case spelling collides, and the
  // lower-case one below creates a window.
  win::WNDCLASS sameNameOtherCase = good;
  sameNameOtherCase.lpszClassName = "ZORVANE";
  EXPECT_EQ(win::RegisterClass(&sameNameOtherCase), 0);

  // An unregistered class gives no window.
  EXPECT_EQ(win::CreateWindowEx(0, "Other", "x", win::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr),
            nullptr);
  const HWND byOtherCase = win::CreateWindowEx(0, "zorvane", "x", win::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(byOtherCase, nullptr);
  // A window with a parent is refused.
  EXPECT_EQ(win::CreateWindowEx(0, "Zorvane", "child", win::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, byOtherCase,
                                nullptr, nullptr, nullptr),
            nullptr);
}

struct AdjustCase {
  const char* name;
  DWORD style;
  BOOL menu;
  RECT in;
  RECT out;
};

TEST(AdjustWindowRect, AddsOurFrameCaptionAndMenuMetrics) {
  // The table gives these margins. An overlapped frame adds 4 on the left, right and bottom and 23
  // above, and a menu 19 more above, for 42 in all. A caption without a thick frame adds 3 and 22,
  // WS_BORDER adds 1 all round, and a plain pop-up adds only the menu. The last case requires
  // values already at INT_MIN or INT_MAX to stay there rather than wrap.
  const AdjustCase cases[] = {
      {"overlapped, menu", win::WS_OVERLAPPEDWINDOW, 1, {0, 0, 800, 600}, {-4, -42, 804, 604}},
      {"overlapped", win::WS_OVERLAPPEDWINDOW, 0, {0, 0, 800, 600}, {-4, -23, 804, 604}},
      {"overlapped, menu, moved", win::WS_OVERLAPPEDWINDOW, 1, {10, 20, 30, 40}, {6, -22, 34, 44}},
      {"caption, no thick frame",
       win::WS_CAPTION | win::WS_SYSMENU,
       0,
       {0, 0, 800, 600},
       {-3, -22, 803, 603}},
      {"pop-up", win::WS_POPUP, 0, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"pop-up, menu", win::WS_POPUP, 1, {0, 0, 800, 600}, {0, -19, 800, 600}},
      {"pop-up, border", win::WS_POPUP | win::WS_BORDER, 0, {0, 0, 800, 600}, {-1, -1, 801, 601}},
      {"limits stay limits",
       win::WS_OVERLAPPEDWINDOW,
       1,
       {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
       {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
  };
  for (const AdjustCase& c : cases) {
    SCOPED_TRACE(c.name);
    RECT rect = c.in;
    EXPECT_TRUE(win::AdjustWindowRect(&rect, c.style, c.menu));
    EXPECT_EQ(rect, c.out);
  }
  // A null rectangle is reported as failure.
  EXPECT_FALSE(win::AdjustWindowRect(nullptr, win::WS_OVERLAPPEDWINDOW, 1));
}

TEST_F(OffscreenWindow, ScreenMetricsAreTheDesktopMode) {
  // The test starts SDL video itself to read the desktop mode that GetSystemMetrics must report.
  // Index 2 is neither screen metric and gives 0.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), mode.w);
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), mode.h);
  EXPECT_EQ(win::GetSystemMetrics(2), 0);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The offscreen display is 1024 x 768; the rectangles below rely on it.
  EXPECT_EQ(mode.w, 1024);
  EXPECT_EQ(mode.h, 768);
}

struct PlacementCase {
  const char* name;
  bool windowed;
  int width, height;
  RECT window;
};

// Traced for 800 x 600: the window is 808 x 646 outside and is placed at ((1024 - 808) / 2, (768 -
// 646) / 2) = (108, 61), giving (108, 61, 916, 707). 801 x 601 gives (215 / 2, 121 / 2) = (107,
// 60), and 1025 x 769 gives (-9 / 2, -47 / 2) = (-4, -23). Full screen matches windowed because
// CreateMainWindow adjusts both alike.
TEST_F(OffscreenWindow, TheWindowIsCentredByTheAdjustedRectangleAndItsClientIsTheAskedSize) {
  // On the 1024 x 768 desktop; the outer size is the client size plus 8 across
  // and 46 down; the centre rounds toward zero.
  const PlacementCase cases[] = {
      {"windowed 800x600", true, 800, 600, {108, 61, 916, 707}},
      {"full screen 800x600", false, 800, 600, {108, 61, 916, 707}},
      {"windowed 640x480", true, 640, 480, {188, 121, 836, 647}},
      {"windowed 801x601", true, 801, 601, {107, 60, 916, 707}},
      {"full screen 1024x768", false, 1024, 768, {-4, -23, 1028, 791}},
      {"full screen 1025x769", false, 1025, 769, {-4, -23, 1029, 792}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own Reset; otherwise the class name stays registered and
    // CreateMainWindow fails.
    Reset();
    const HWND window = CreateMainWindow(c.windowed, c.width, c.height);
    ASSERT_NE(window, nullptr);
    RECT rect;
    ASSERT_TRUE(win::GetWindowRect(window, &rect));
    EXPECT_EQ(rect, c.window);
    ASSERT_TRUE(win::GetClientRect(window, &rect));
    EXPECT_EQ(rect, (RECT{0, 0, c.width, c.height}));

    // The native window is created hidden and with OpenGL. Pop-ups are borderless, and only
    // windowed ones are resizable.
    const Uint32 flags = SDL_GetWindowFlags(Sdl(window));
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN) << "shown before ShowWindow";
    EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, !c.windowed);
    EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.windowed);
  }
}

// An INT_MAX by INT_MAX window fails, and the failure leaves nothing on the queue.
TEST_F(OffscreenWindow, ATooLargeWindowFailsCleanly) {
  win::WNDCLASS wc;
  wc.lpfnWndProc = DefaultProc;
  wc.lpszClassName = "Zorvane";
  ASSERT_TRUE(win::RegisterClass(&wc));
  EXPECT_EQ(win::CreateWindowEx(0, "Zorvane", "Zorvane", win::WS_OVERLAPPEDWINDOW, 0, 0, INT_MAX, INT_MAX,
                                nullptr, nullptr, nullptr, nullptr),
            nullptr);
  MSG msg;
  EXPECT_FALSE(win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE));
}

// Only icon 107 and the arrow cursor are expected to load. The icon is the same handle whether the
// instance is null or not, and the other IDs give null.
TEST_F(OffscreenWindow, TheNativeWindowTakesAnOpenGLContextAndHasTheTitleAndIcon) {
  const HWND window = CreateMainWindow(true, 800, 600);
  ASSERT_NE(window, nullptr);
  SDL_Window* sdl = Sdl(window);
  ASSERT_NE(sdl, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Zorvane");
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GL_MakeCurrent(sdl, context), 0);
  SDL_GL_DeleteContext(context);

  EXPECT_NE(win::LoadIcon(nullptr, win::MAKEINTRESOURCE(107)), nullptr);
  EXPECT_EQ(win::LoadIcon(nullptr, win::MAKEINTRESOURCE(107)),
            win::LoadIcon(reinterpret_cast<win::HINSTANCE>(0x400000), win::MAKEINTRESOURCE(107)));
  EXPECT_EQ(win::LoadIcon(nullptr, win::MAKEINTRESOURCE(108)), nullptr);
  EXPECT_NE(win::LoadCursor(nullptr, win::IDC_ARROW), nullptr);
  EXPECT_EQ(win::LoadCursor(nullptr, win::MAKEINTRESOURCE(32513)), nullptr);
}

// The null handle and a made-up one are both unknown. Each call fails, and the rectangle passed in
// keeps its prior values.
TEST_F(OffscreenWindow, InvalidHandlesFailAndTouchNothing) {
  ASSERT_NE(CreateMainWindow(true, 800, 600), nullptr);
  for (HWND bad : {static_cast<HWND>(nullptr), reinterpret_cast<HWND>(0x1234)}) {
    RECT rect{1, 2, 3, 4};
    EXPECT_FALSE(win::GetWindowRect(bad, &rect));
    EXPECT_FALSE(win::GetClientRect(bad, &rect));
    EXPECT_EQ(rect, (RECT{1, 2, 3, 4}));
    EXPECT_FALSE(win::ShowWindow(bad, win::SW_SHOW));
    EXPECT_FALSE(win::UpdateWindow(bad));
    EXPECT_FALSE(win::IsWindow(bad));
    EXPECT_FALSE(win::DestroyWindow(bad));
    EXPECT_EQ(win::GetNativeWindow(bad), nullptr);
  }
}

// ShowWindow returns whether the window was visible before the call: false at first, true when
// hiding a shown window, false when showing a hidden one. An unknown command returns false and
// leaves the shown window as it was.
TEST_F(OffscreenWindow, ShowWindowShowsHidesAndTellsWhetherItWasVisible) {
  const HWND window = CreateMainWindow(true, 800, 600);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(win::ShowWindow(window, win::SW_SHOWDEFAULT));
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(win::UpdateWindow(window));
  EXPECT_TRUE(win::ShowWindow(window, win::SW_HIDE));
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_HIDDEN);
  EXPECT_FALSE(win::ShowWindow(window, win::SW_SHOWNORMAL));
  EXPECT_FALSE(win::ShowWindow(window, 42)) << "an unknown command";
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_SHOWN);

  // A style with WS_VISIBLE shows the window at once.
  const HWND visible = win::CreateWindowEx(0, "Zorvane", "v", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                                           0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(visible, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(visible)) & SDL_WINDOW_SHOWN);
}

// One system event on a fresh hidden 800 x 600 window, and what is posted.
struct EventCase {
  const char* name;
  Uint32 type;  // SDL_WINDOWEVENT, or another event type
  Uint8 event;
  int data1, data2;
  UINT message;  // WM_NULL: nothing is posted
  WPARAM wParam;
  LPARAM lParam;
  // Moves the event's window ID off this window's ID, so the event belongs to no window of ours.
  bool otherWindow = false;
};

void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs every EventCase on the offscreen fixture, so each starts from Reset with its own window.
class EventToMessage : public OffscreenWindow, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventToMessage, PostsItsMessageToTheWindow) {
  const EventCase& c = GetParam();
  const HWND window = CreateMainWindow(true, 800, 600);
  ASSERT_NE(window, nullptr);
  // A freshly created window that has not yet been shown has posted nothing.
  ASSERT_EQ(TakeMessages(), std::vector<MSG>{});

  SDL_Event e{};
  e.type = c.type;
  if (c.type == SDL_WINDOWEVENT) {
    // Adding 1000 gives an ID that is not this window's, so the close must be ignored.
    e.window.windowID = SDL_GetWindowID(Sdl(window)) + (c.otherWindow ? 1000 : 0);
    e.window.event = c.event;
    e.window.data1 = c.data1;
    e.window.data2 = c.data2;
  } else if (c.type == SDL_KEYDOWN) {
    e.key.windowID = SDL_GetWindowID(Sdl(window));
    e.key.keysym.scancode = SDL_SCANCODE_A;
  }
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

  std::vector<MSG> expected;
  if (c.message != win::WM_NULL) expected.push_back(MSG{window, c.message, c.wParam, c.lParam});
  EXPECT_EQ(TakeMessages(), expected);
  // The event becomes a message as the queue is read. The procedure is never called, since
  // TakeMessages does not dispatch.
  EXPECT_TRUE(g_received.empty()) << "posted, not sent";
}

// Low word 800, high word 600: the window's client size, which restore, maximise and show report
// whatever the event's data.
const LPARAM k800x600 = win::MAKELPARAM(800, 600);

// Close and quit both become WM_CLOSE. Minimise reports SIZE_MINIMIZED with a zero size. Restore,
// maximise and show report SIZE_RESTORED with the current client size, while a size change reports
// its own data1 and data2. Focus maps to WM_ACTIVATE. A move, another window's close and a key
// post nothing.
INSTANTIATE_TEST_SUITE_P(
    Window, EventToMessage,
    ::testing::Values(EventCase{"Close", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, 0, 0, win::WM_CLOSE, 0, 0},
                      EventCase{"Quit", SDL_QUIT, 0, 0, 0, win::WM_CLOSE, 0, 0},
                      EventCase{"Minimised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, 0, 0, win::WM_SIZE,
                                win::SIZE_MINIMIZED, 0},
                      EventCase{"Restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, 0, 0, win::WM_SIZE,
                                win::SIZE_RESTORED, k800x600},
                      EventCase{"Maximised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, 0, 0, win::WM_SIZE,
                                win::SIZE_RESTORED, k800x600},
                      EventCase{"Shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, 0, 0, win::WM_SIZE,
                                win::SIZE_RESTORED, k800x600},
                      EventCase{"Resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 700,
                                win::WM_SIZE, win::SIZE_RESTORED, win::MAKELPARAM(1000, 700)},
                      EventCase{"FocusGained", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0,
                                win::WM_ACTIVATE, win::WA_ACTIVE, 0},
                      EventCase{"FocusLost", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, 0, 0,
                                win::WM_ACTIVATE, win::WA_INACTIVE, 0},
                      EventCase{"Moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, 5, 5, win::WM_NULL, 0, 0},
                      EventCase{"AnotherWindowsClose", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, 0, 0,
                                win::WM_NULL, 0, 0, true},
                      EventCase{"Key", SDL_KEYDOWN, 0, 0, 0, win::WM_NULL, 0, 0}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// The queue keeps the events' order, and showing the window first posts SIZE_RESTORED. The size
// change that arrives while minimised posts nothing of its own, and the restore reports 800 x 600.
// The later SHOWN adds no WM_SIZE because the size is unchanged.
TEST_F(OffscreenWindow, TheProcedureGetsActivationSizeAndCloseInOrderAndSizeOnlyOnChange) {
  const HWND window = CreateMainWindow(true, 800, 600);
  ASSERT_NE(window, nullptr);
  win::ShowWindow(window, win::SW_SHOWNORMAL);  // the system reports the window shown
  PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);  // while minimised: told at restore
  PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(window, SDL_WINDOWEVENT_SHOWN);  // no change
  PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
  // Sends each queued message to GameLikeProc, which records it.
  DispatchWaiting();

  using win::WM_ACTIVATE;
  using win::WM_SIZE;
  const std::vector<MSG> expected = {
      {window, WM_SIZE, win::SIZE_RESTORED, k800x600},
      {window, WM_ACTIVATE, win::WA_ACTIVE, 0},
      {window, WM_SIZE, win::SIZE_MINIMIZED, 0},
      {window, WM_ACTIVATE, win::WA_INACTIVE, 0},
      {window, WM_SIZE, win::SIZE_RESTORED, k800x600},
      {window, WM_ACTIVATE, win::WA_ACTIVE, 0},
      {window, win::WM_CLOSE, 0, 0},
  };
  EXPECT_EQ(g_received, expected);
  EXPECT_TRUE(win::IsWindow(window)) << "the procedure took the close itself";
}

// Called directly, DefWindowProc returns 0 for size, activation and an unknown message number, and
// sends nothing to the procedure.
TEST_F(OffscreenWindow, TheDefaultProcedureClosesTheWindowOnClose) {
  const HWND window = CreateMainWindow(true, 800, 600, DefaultProc);
  ASSERT_NE(window, nullptr);
  const Uint32 id = SDL_GetWindowID(Sdl(window));
  EXPECT_EQ(win::DefWindowProc(window, win::WM_SIZE, win::SIZE_RESTORED, k800x600), 0);
  EXPECT_EQ(win::DefWindowProc(window, win::WM_ACTIVATE, win::WA_ACTIVE, 0), 0);
  EXPECT_EQ(win::DefWindowProc(window, 0x0401, 1, 2), 0);
  EXPECT_TRUE(g_received.empty());

  // The dispatched WM_CLOSE reaches DefaultProc, whose default handling destroys the window.
  // WM_DESTROY follows, the handle becomes invalid, and SDL no longer knows the window ID.
  PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
  DispatchWaiting();
  const std::vector<MSG> expected = {{window, win::WM_CLOSE, 0, 0}, {window, win::WM_DESTROY, 0, 0}};
  EXPECT_EQ(g_received, expected);
  EXPECT_FALSE(win::IsWindow(window));
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);

  // A message still addressed to it goes nowhere; with no window left
  // nothing can arrive, so waiting for a message ends at once.
  g_received.clear();
  win::PostMessage(window, 0x0401, 0, 0);
  DispatchWaiting();
  EXPECT_TRUE(g_received.empty());
  MSG msg;
  EXPECT_EQ(win::GetMessage(&msg, nullptr, 0, 0), -1);
}

// Motion over the game window makes the layer send WM_SETCURSOR during the peek, with the window
// as wParam and HTCLIENT plus WM_MOUSEMOVE packed into lParam. GameLikeProc returns 1 without
// choosing a cursor, so the cursor ends up hidden.
TEST_F(OffscreenWindow, TheCursorIsHiddenOverAWindowWhoseProcedureSetsNone) {
  const HWND game = CreateMainWindow(true, 800, 600);
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = SDL_GetWindowID(Sdl(game));
  motion.motion.x = 10;
  motion.motion.y = 10;
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  EXPECT_EQ(TakeMessages(), std::vector<MSG>{}) << "WM_SETCURSOR is sent, not posted";
  const std::vector<MSG> sent = {{game, win::WM_SETCURSOR, reinterpret_cast<WPARAM>(game),
                                  win::MAKELPARAM(win::HTCLIENT, win::WM_MOUSEMOVE)}};
  EXPECT_EQ(g_received, sent);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(OffscreenWindow, TheDefaultProcedureShowsTheClassCursorOverTheClientArea) {
  const HWND window = CreateMainWindow(true, 800, 600, DefaultProc);
  ASSERT_NE(window, nullptr);
  const win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW);
  // SetCursor(nullptr) returns the cursor in use before it, the class's arrow, and hides the
  // cursor.
  EXPECT_EQ(win::SetCursor(nullptr), arrow);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  // Outside the client area (HTCAPTION) the default procedure does nothing.
  EXPECT_EQ(win::DefWindowProc(window, win::WM_SETCURSOR, 0, win::MAKELPARAM(2, win::WM_MOUSEMOVE)), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  // Entering the window sends WM_SETCURSOR for the client area. DefaultProc then shows the class
  // cursor, which SetCursor reports as the current one again.
  PushWindowEvent(window, SDL_WINDOWEVENT_ENTER);
  TakeMessages();
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].message, win::WM_SETCURSOR);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(win::SetCursor(nullptr), arrow);
}

// Count and order of the events Listener hears; reset at the start of the listener test.
int g_heard = 0;
std::vector<Uint32> g_heardTypes;
void Listener(const void* event) {
  ++g_heard;
  g_heardTypes.push_back(static_cast<const SDL_Event*>(event)->type);
}

// The listener is added twice but hears each event once. It hears the user event, which posts no
// message, as well as the window close, which posts WM_CLOSE. After one removal the next user
// event goes unheard, so the count stays 2.
TEST_F(OffscreenWindow, ListenersHearEveryEventOnce) {
  g_heard = 0;
  g_heardTypes.clear();
  const HWND window = CreateMainWindow(true, 800, 600);
  ASSERT_NE(window, nullptr);
  // Drops whatever creating the window queued, so the size check below counts only the close.
  TakeMessages();
  win::AddEventListener(Listener);
  win::AddEventListener(Listener);
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&user), 1);
  PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_EQ(g_heardTypes, (std::vector<Uint32>{SDL_USEREVENT, SDL_WINDOWEVENT}));

  win::RemoveEventListener(Listener);
  ASSERT_EQ(SDL_PushEvent(&user), 1);
  TakeMessages();
  EXPECT_EQ(g_heard, 2);
}

// The keyboard device reads key state from the same SDL events that the message layer takes. After
// TakeMessages, the A key shows as down at index 0x1E of the DirectInput layout.
TEST_F(OffscreenWindow, DirectInputTakesTheWindowsEvents) {
  const HWND window = CreateMainWindow(true, 800, 600);
  ASSERT_NE(window, nullptr);
  input::IDirectInput8* di = nullptr;
  ASSERT_EQ(input::DirectInput8Create(nullptr, input::DIRECTINPUT_VERSION, &di, nullptr), input::DI_OK);
  input::IDirectInputDevice8* keyboard = nullptr;
  ASSERT_EQ(di->CreateDevice(input::GUID_SysKeyboard, &keyboard, nullptr), input::DI_OK);
  ASSERT_EQ(keyboard->SetDataFormat(&input::c_dfDIKeyboard), input::DI_OK);
  ASSERT_EQ(keyboard->SetCooperativeLevel(window, input::DISCL_NONEXCLUSIVE | input::DISCL_FOREGROUND),
            input::DI_OK);
  ASSERT_EQ(keyboard->Acquire(), input::DI_OK);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(Sdl(window));
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  TakeMessages();
  BYTE keys[256] = {};
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), input::DI_OK);
  EXPECT_EQ(keys[0x1E] & 0x80, 0x80) << "the A key is down";

  // Losing the focus takes the foreground keyboard away, and the window is
  // told as well.
  PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(TakeMessages(), (std::vector<MSG>{{window, win::WM_ACTIVATE, win::WA_INACTIVE, 0}}));
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), input::DIERR_INPUTLOST);
  EXPECT_FALSE(input::IsWindowActive());

  keyboard->Release();
  di->Release();
}

// ---------------------------------------------------------------------------
// A real window under Xvfb with a window manager.

// Runs a program with its output read back; the window's messages are
// dispatched meanwhile, as the program's loop would. False when it does not
// end in time or ends with a failure.
bool RunProgram(const std::vector<std::string>& args, std::string* output = nullptr, int seconds = 20) {
  // The child's standard output is the pipe's write end. The parent closes its own copy, so reads
  // see end of file once the child is gone.
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  // Non-blocking, so a read with nothing waiting returns at once and the loop goes on to check the
  // child and dispatch.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::string text;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    // WNOHANG polls without waiting; the loop ends as soon as the child has been reaped.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    DispatchWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child still running at the deadline is killed and reaped, and the result is then false.
  // Output left in the pipe is read after this either way.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (output) *output = text;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True if any recorded call had this message and wParam; lParam is not compared.
bool Received(UINT message, WPARAM wParam) {
  for (const MSG& m : g_received) {
    if (m.message == message && m.wParam == wParam) return true;
  }
  return false;
}

// Dispatches the window's messages until the condition holds.
bool DispatchUntil(const std::function<bool()>& done, int seconds = 10) {
  // done is checked before each pass. Returns false once the deadline passes with done still
  // false; each pass dispatches the waiting messages and sleeps 5 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    DispatchWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Openbox on the test display, with a configuration of ours: new windows take
// the focus, Alt+F4 closes the focused one.
class WindowManager {
 public:
  // Writes the rc.xml first, because openbox reads it at start. If spawning fails, pid_ stays 0
  // and WaitRunning reports false.
  explicit WindowManager(const testsupport::TempFolder& folder) {
    folder.Write("rc.xml",
                 "<?xml version=\"1.0\"?>\n"
                 "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                 "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                 "  <keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>\n"
                 "</openbox_config>\n");
    const std::string config = (folder.Path() / "rc.xml").string();
    const char* argv[] = {"openbox", "--sm-disable", "--config-file", config.c_str(), nullptr};
    // The system's own data folders (its themes are there), whatever other
    // tests of this program left in the environment; its own files go to the
    // test's folder.
    std::vector<std::string> variables;
    // rfind with position 0 is a prefix test: every XDG_ variable and HOME is dropped before the
    // fixed values are appended.
    for (char** e = environ; *e; ++e) {
      const std::string variable = *e;
      if (variable.rfind("XDG_", 0) != 0 && variable.rfind("HOME=", 0) != 0) variables.push_back(variable);
    }
    variables.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
    variables.push_back("XDG_CONFIG_DIRS=/etc/xdg");
    variables.push_back("HOME=" + folder.Path().string());
    std::vector<char*> env;
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Openbox's standard error goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "openbox", &actions, nullptr, const_cast<char**>(argv), env.data()) != 0)
      pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends openbox with SIGTERM and reaps it, so no manager outlives the test.
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // True once the manager answers requests (see X11Client): only then is a
  // window mapped now managed.
  bool WaitRunning() const {
    // The lambda reports whether openbox is still running (waitpid with WNOHANG returns 0 for a
    // live child), so the 60-second wait can end early if it exits.
    if (pid_ <= 0) return false;
    testsupport::X11Client client;
    return client.WaitForWindowManager(std::chrono::seconds(60),
                                       [this] { return waitpid(pid_, nullptr, WNOHANG) == 0; });
  }

 private:
  pid_t pid_ = 0;
};

// Waits for the first show to report SIZE_RESTORED and WM_ACTIVATE, then checks through xdotool
// and xprop that the X window has the title, the 640 x 480 size and a 32 x 32 icon. It then drives
// the pointer, minimise, activate and Alt+F4 in turn, clearing g_received before each step so only
// that step's messages count.
TEST(RealWindow, ShowsItsTitleAndIconMinimisesActivatesAndClosesUnderAWindowManager) {
  ASSERT_FALSE(testsupport::XServer::Display().empty()) << testsupport::XServer::Problem();
  testsupport::TempFolder folder;
  WindowManager manager(folder);
  ASSERT_TRUE(manager.WaitRunning()) << "openbox did not start (tools/install-deps.sh installs it)";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  Reset();

  const HWND window = CreateMainWindow(true, 640, 480);
  ASSERT_NE(window, nullptr);
  win::ShowWindow(window, win::SW_SHOWNORMAL);
  win::UpdateWindow(window);
  ASSERT_TRUE(DispatchUntil([] {
    return Received(win::WM_SIZE, win::SIZE_RESTORED) && Received(win::WM_ACTIVATE, win::WA_ACTIVE);
  })) << ::testing::PrintToString(g_received);

  std::string out;
  ASSERT_TRUE(RunProgram({"xdotool", "search", "--name", "^Zorvane$"}, &out));
  // xdotool prints one ID per line, so exactly one line means exactly one window with that title.
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one window named Zorvane: " << out;
  const std::string id = out.substr(0, out.find('\n'));
  ASSERT_TRUE(RunProgram({"xdotool", "getwindowname", id}, &out));
  EXPECT_EQ(out, "Zorvane\n");
  ASSERT_TRUE(RunProgram({"xdotool", "getwindowgeometry", id}, &out));
  EXPECT_NE(out.find("Geometry: 640x480"), std::string::npos) << out;
  ASSERT_TRUE(RunProgram({"xprop", "-id", id, "_NET_WM_ICON"}, &out));
  EXPECT_NE(out.find("Icon (32 x 32)"), std::string::npos) << out.substr(0, 200);

  // The pointer over the window: the procedure sets no cursor, so none shows.
  win::SetCursor(win::LoadCursor(nullptr, win::IDC_ARROW));
  // The arrow is set first so the cursor is on before the pointer moves. Any hiding after that can
  // only come from the WM_SETCURSOR that the procedure answered.
  ASSERT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  g_received.clear();
  ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", id, "20", "30"}));
  EXPECT_TRUE(DispatchUntil([window] {
    return Received(win::WM_SETCURSOR, reinterpret_cast<WPARAM>(window));
  })) << ::testing::PrintToString(g_received);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  g_received.clear();
  ASSERT_TRUE(RunProgram({"xdotool", "windowminimize", "--sync", id}));
  EXPECT_TRUE(DispatchUntil([] { return Received(win::WM_SIZE, win::SIZE_MINIMIZED); }))
      << ::testing::PrintToString(g_received);

  g_received.clear();
  ASSERT_TRUE(RunProgram({"xdotool", "windowactivate", "--sync", id}));
  EXPECT_TRUE(DispatchUntil([] {
    return Received(win::WM_SIZE, win::SIZE_RESTORED) && Received(win::WM_ACTIVATE, win::WA_ACTIVE);
  })) << ::testing::PrintToString(g_received);

  g_received.clear();
  // The rc.xml binding turns Alt+F4 into Openbox's close action, which reaches the procedure as
  // WM_CLOSE. GameLikeProc keeps the window, so the test destroys it itself.
  ASSERT_TRUE(RunProgram({"xdotool", "key", "--clearmodifiers", "alt+F4"}));
  EXPECT_TRUE(DispatchUntil([] { return Received(win::WM_CLOSE, 0); }))
      << ::testing::PrintToString(g_received);
  EXPECT_TRUE(win::DestroyWindow(window));
  Reset();
}

// A window manager that takes the map request and does not map the window
// (a broken one, or one still starting): showing gives up at its limit with
// a line on standard error, and the window shows, with its WM_SIZE, once the
// manager maps it after all.
TEST(RealWindow, ShowingGoesOnWhenTheWindowManagerDoesNotMapTheWindow) {
  // The X11Client selects SubstructureRedirect on the root, so SDL's map request goes to it, and
  // nothing is mapped until the test calls Map.
  ASSERT_FALSE(testsupport::XServer::Display().empty()) << testsupport::XServer::Problem();
  testsupport::X11Client manager;
  ASSERT_TRUE(manager.Connected());
  ASSERT_TRUE(manager.RedirectRoot()) << "another client holds the root's SubstructureRedirect";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  Reset();
  // Shortens the wait ShowWindow allows for mapping to 200 ms; the log line checked below names
  // that limit.
  win::testing::SetMapWait(std::chrono::milliseconds(200));
  const HWND window = CreateMainWindow(true, 640, 480);
  ASSERT_NE(window, nullptr);
  g_received.clear();

  ::testing::internal::CaptureStderr();
  // After waiting out the limit, ShowWindow returns false, as the window was not visible before.
  EXPECT_FALSE(win::ShowWindow(window, win::SW_SHOWNORMAL));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr("the window manager has not shown the window \"Zorvane\" within 200 ms"));
  const unsigned long id = testsupport::X11WindowOf(Sdl(window));
  ASSERT_NE(id, 0u);
  EXPECT_EQ(manager.WaitForMapRequest(std::chrono::seconds(30)), id);
  EXPECT_FALSE(SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_SHOWN);
  // Until the map, the window stays unshown and dispatching yields no SIZE_RESTORED.
  DispatchWaiting();
  EXPECT_FALSE(Received(win::WM_SIZE, win::SIZE_RESTORED)) << ::testing::PrintToString(g_received);

  // Once mapped, the show completes later: SDL sees the window shown, and the procedure gets
  // WM_SIZE during dispatch.
  manager.Map(id);
  EXPECT_TRUE(DispatchUntil([] { return Received(win::WM_SIZE, win::SIZE_RESTORED); }, 30))
      << ::testing::PrintToString(g_received);
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(win::ShowWindow(window, win::SW_SHOWNORMAL)) << "shown now";
  EXPECT_TRUE(win::DestroyWindow(window));
  Reset();
}

}  // namespace
