/*
 * Connects to the test X server as a separate Xlib client, which either probes the window manager
 * or acts as one. WaitForWindowManager keeps sending _NET_REQUEST_FRAME_EXTENTS for an unmapped
 * probe window and waits for that property to appear on it. RedirectRoot claims
 * SubstructureRedirect on the root; after that, WaitForMapRequest receives other clients' map
 * requests and Map grants them. Every wait goes through WaitForEvent, which reads and drops events
 * until one matches, so each wait consumes whatever arrives before its match.
 */
#include "tests/platform/win/X11Client.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace testsupport {

namespace {

// Only RecordError sets this, and only RedirectRoot reads it; it is a file global because an Xlib
// error handler gets no user pointer.
int g_lastError = 0;
// Returning instead of exiting lets the failed request be reported through g_lastError.
int RecordError(Display*, XErrorEvent* error) {
  g_lastError = error->error_code;
  return 0;
}

// Waits until an event that `wanted` accepts arrives, and takes it.
bool WaitForEvent(Display* display, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted, XEvent* found) {
  for (;;) {
    while (XPending(display)) {
      XNextEvent(display, found);
      if (wanted(*found)) return true;
    }
    // Rounding up turns a remaining 0.4 ms into 1 ms of waiting instead of 0, which would end the
    // wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // The result is not checked; after data, a timeout or an interruption the loop reads the queue
    // and the deadline again.
    poll(&connection, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

unsigned long X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the version filled in before the call.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

struct X11Client::State {
  Display* display = nullptr;
};

X11Client::X11Client() : state_(std::make_unique<State>()) {
  // A null name uses DISPLAY; on failure display stays null, and every method checks for that.
  state_->display = XOpenDisplay(nullptr);
}

X11Client::~X11Client() {
  if (state_->display) XCloseDisplay(state_->display);
}

bool X11Client::Connected() const {
  return state_->display != nullptr;
}

bool X11Client::WaitForWindowManager(std::chrono::milliseconds limit, const std::function<bool()>& alive) {
  Display* display = state_->display;
  if (!display) return false;
  const ::Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  // The probe is never mapped; PropertyChangeMask lets the manager's answer arrive as a
  // PropertyNotify.
  const ::Window probe = XCreateWindow(display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWEventMask, &attributes);
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline && alive()) {
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = probe;
    ask.xclient.message_type = request;
    ask.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    XFlush(display);
    XEvent answer;
    // Each round waits at most 100 ms, capped by the deadline; with a 250 ms limit the asks go out
    // at about 0, 100 and 200 ms.
    answered = WaitForEvent(
        display, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == probe && e.xproperty.atom == extents;
        },
        &answer);
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return answered;
}

bool X11Client::RedirectRoot() {
  Display* display = state_->display;
  if (!display) return false;
  // This sync lets earlier errors arrive before g_lastError is cleared, so they are not counted.
  XSync(display, False);
  g_lastError = 0;
  XErrorHandler previous = XSetErrorHandler(RecordError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
  // The sync waits for the server, so a refusal because another client holds the redirect reaches
  // RecordError before the old handler returns.
  XSync(display, False);
  XSetErrorHandler(previous);
  return g_lastError == 0;
}

unsigned long X11Client::WaitForMapRequest(std::chrono::milliseconds limit) {
  if (!state_->display) return 0;
  XEvent event;
  if (!WaitForEvent(state_->display, std::chrono::steady_clock::now() + limit,
                    [](const XEvent& e) { return e.type == MapRequest; }, &event)) {
    return 0;
  }
  return event.xmaprequest.window;
}

void X11Client::Map(unsigned long window) {
  if (!state_->display) return;
  XMapWindow(state_->display, window);
  XFlush(state_->display);
}

}  // namespace testsupport
