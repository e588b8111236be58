/*
 * Maps an SDL window on the X11 driver, with a deadline. It first confirms that the driver is x11
 * and gets the X display and window id from SDL's window-manager info. It returns at once if the
 * window is already mapped. Otherwise it requests a raised map, then takes the window's MapNotify
 * off the queue, sleeping in poll on the connection between checks until the deadline passes.
 */
#include "platform/win/X11Map.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstring>

namespace win::x11 {

namespace {

// Matches only a MapNotify for the window id the pointer argument holds; every other event stays
// queued for SDL.
Bool IsMapNotifyOf(Display*, XEvent* event, XPointer window) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<const ::Window*>(window);
}

}  // namespace

MapResult MapWindow(SDL_Window* sdl, std::chrono::milliseconds limit) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return MapResult::kNotX11;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return MapResult::kNotX11;
  Display* display = info.info.x11.display;
  ::Window window = info.info.x11.window;

  XWindowAttributes attributes;
  // A window not in the unmapped state would send no further MapNotify, so waiting for one would
  // always run to the deadline.
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped) {
    return MapResult::kMapped;
  }
  XMapRaised(display, window);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  XEvent event;
  // XCheckIfEvent sends what is buffered and reads what has arrived; poll
  // sleeps until more arrives.
  while (!XCheckIfEvent(display, &event, IsMapNotifyOf, reinterpret_cast<XPointer>(&window))) {
    // Rounding up means 0.4 ms left becomes 1 ms, so poll is never given 0 and made to spin before
    // the deadline has truly passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return MapResult::kTimedOut;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // Poll's result is not examined: whether data came, time ran out or the call was interrupted,
    // the loop checks the queue and the clock again.
    poll(&connection, 1, static_cast<int>(left.count()));
  }
  return MapResult::kMapped;
}

}  // namespace win::x11
