// A second client of the test's X server, beside the program's windows: it
// asks the window manager whether it answers yet, or stands in for a window
// manager itself. No Xlib type reaches the tests that use it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

struct SDL_Window;

namespace testsupport {

// The X11 id of a window SDL made on its X11 driver; 0 on another driver.
unsigned long X11WindowOf(SDL_Window* window);

class X11Client {
 public:
  // Connects to DISPLAY; Connected() is false when that fails.
  X11Client();
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  bool Connected() const;

  // True once a window manager answers a request: it sets the frame
  // extents of an unmapped window of ours when asked
  // (_NET_REQUEST_FRAME_EXTENTS). Openbox announces itself on the root
  // (_NET_SUPPORTING_WM_CHECK) and takes the root's SubstructureRedirect
  // while it is still starting, and the requests that reach it then wait
  // in its queue, unhandled, until more input wakes it: a window mapped
  // then is not managed. The request is asked again every tenth of a second
  // so that each ask wakes it; the wait ends at the first answer, or false
  // at the limit or as soon as `alive` says the manager has ended.
  bool WaitForWindowManager(std::chrono::milliseconds limit, const std::function<bool()>& alive);

  // Takes the root's SubstructureRedirect, as a window manager does: maps
  // of other clients' windows then come here as requests. False when
  // another client holds it.
  bool RedirectRoot();
  // The window of the next MapRequest, or 0 when none comes within `limit`.
  unsigned long WaitForMapRequest(std::chrono::milliseconds limit);
  // Maps a window, as a window manager grants a request.
  void Map(unsigned long window);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
