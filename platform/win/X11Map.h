// Mapping a window on SDL's X11 driver with a deadline. SDL's own show waits
// for the window to be mapped with no limit, so a window manager that takes
// the request and never maps the window (a broken one, or one still
// starting) would stop the program for good.
#pragma once

#include <chrono>

struct SDL_Window;

namespace win::x11 {

enum class MapResult {
  kNotX11,    // another video driver: SDL's own show does not wait
  kMapped,    // the server reports the window mapped
  kTimedOut,  // still unmapped at the deadline; the request stays with the window manager
};

// Asks the server to map the window (raised) unless it is mapped already,
// and waits until it is, up to `limit`. The MapNotify it waits for is taken
// off SDL's queue, as SDL's own show does.
MapResult MapWindow(SDL_Window* window, std::chrono::milliseconds limit);

}  // namespace win::x11
