/*
 * Runs the Win32 window calls on SDL video, with all state in one static WindowSystem.
 * RegisterClass keeps classes by name. CreateWindowEx makes a hidden SDL window the size of the
 * client area, gives it a fresh handle, registers the class procedure with the message layer and
 * installs Pump as the message source. Pump reads SDL events, passes each one to the listeners,
 * then posts WM_CLOSE, WM_SIZE and WM_ACTIVATE or sends WM_SETCURSOR. Outer rectangles differ from
 * the SDL client area by one fixed frame, whatever the style, and video starts on the first window
 * or screen-metrics query.
 */
#include "platform/win/Window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/win/X11Map.h"

namespace win {

// What the icon, cursor and brush handles point to.
struct HICON__ {
  WORD id;
};
// LoadCursor compares a requested resource id with this id.
struct HCURSOR__ {
  WORD id;
};
struct HBRUSH__ {
  int color;
};

namespace {

// Frame metrics (see Window.h).
constexpr LONG kThickFrame = 4;
constexpr LONG kDialogFrame = 3;
constexpr LONG kBorder = 1;
constexpr LONG kCaption = 19;
constexpr LONG kMenuBar = 19;

// The non-client area every window keeps around its client area: that of an
// overlapped window with a caption, a thick frame and a menu bar.
constexpr LONG kClientLeft = kThickFrame;
// With these metrics the client area sits 4 pixels right of the outer corner and 4 + 19 + 19 = 42
// pixels below it.
constexpr LONG kClientTop = kThickFrame + kCaption + kMenuBar;
constexpr LONG kClientRight = kThickFrame;
constexpr LONG kClientBottom = kThickFrame;

// How long showing a window waits for the window manager to map it. A
// working one does it at once; a broken one must not stop the program.
constexpr std::chrono::milliseconds kMapWait{5000};

// LoadIcon, LoadCursor and GetSysColorBrush return the addresses of these statics, and later code
// compares handles by address.
HICON__ g_programIcon{IDI_PROGRAM};
HCURSOR__ g_arrow{32512};
HBRUSH__ g_windowBrush{COLOR_WINDOW};

// The class name is copied into a string, and the pointers in data are cleared on registration, so
// nothing keeps the caller's strings.
struct WindowClass {
  std::string name;
  WNDCLASS data;
};

struct Window {
  SDL_Window* sdl = nullptr;
  Uint32 id = 0;
  // Taken from the class; DefWindowProc sets it on WM_SETCURSOR.
  HCURSOR classCursor = nullptr;
  // The last WM_SIZE posted, so that only changes are posted.
  bool sizePosted = false;
  WPARAM sizeType = SIZE_RESTORED;
  LPARAM size = 0;
  // Set before WM_DESTROY is sent, so a DestroyWindow made from inside the procedure returns 0
  // instead of running a second time.
  bool destroying = false;
};

struct WindowSystem {
  // A class's index here is its atom minus 0xC000.
  std::vector<WindowClass> classes;
  std::map<HWND, Window> windows;
  // Handles are never reused, so a message still queued for a closed window
  // cannot reach a new one.
  uintptr_t nextHandle = 0x10010;
  std::vector<EventListener> listeners;
  bool videoStarted = false;
  HCURSOR cursor = &g_arrow;
  // While WM_SETCURSOR is being handled: the cursor the procedure chose.
  bool choosingCursor = false;
  HCURSOR chosenCursor = nullptr;
  std::chrono::milliseconds mapWait = kMapWait;
};

WindowSystem& System() {
  static WindowSystem system;
  return system;
}

// Sums are made in 64 bits and then clamped, so subtracting 4 from the lowest LONG stays at the
// lowest LONG instead of wrapping.
LONG Clamp(int64_t value) {
  return static_cast<LONG>(
      std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Compares case-insensitively, and both names must end together: "mainwnd" matches "MainWnd" but
// not "MainWndX". b must be NUL-terminated.
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb && std::tolower(ca) != std::tolower(cb)) return false;
  }
  return i == a.size() && b[i] == '\0';
}

const WindowClass* FindClass(LPCSTR name) {
  // A class given by atom rather than by name is never found.
  if (IS_INTRESOURCE(name)) return nullptr;
  for (const WindowClass& c : System().classes) {
    if (SameName(c.name, name)) return &c;
  }
  return nullptr;
}

Window* Find(HWND handle) {
  auto& windows = System().windows;
  const auto it = windows.find(handle);
  return it == windows.end() ? nullptr : &it->second;
}

HWND FromSdlId(Uint32 id) {
  for (auto& [handle, window] : System().windows) {
    if (window.id == id) return handle;
  }
  return nullptr;
}

bool StartVideo() {
  WindowSystem& system = System();
  if (system.videoStarted) return true;
  // A closed window reaches the program as WM_CLOSE; SDL's quit event is kept
  // for a request to end the whole program (a signal).
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // videoStarted stays false on failure, so the next call tries again.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "Window: no video system: %s\n", SDL_GetError());
    return false;
  }
  system.videoStarted = true;
  return true;
}

// Only shows or hides SDL's cursor: a null cursor hides it and any other shows it. SDL is only
// called when the state changes.
void ShowCursorFor(HCURSOR cursor) {
  if (!System().videoStarted) return;
  const int wanted = cursor ? SDL_ENABLE : SDL_DISABLE;
  if (SDL_ShowCursor(SDL_QUERY) != wanted) SDL_ShowCursor(wanted);
}

// ---------------------------------------------------------------------------
// The program's icon, drawn at start: a silver ship with an orange flame,
// pointing up over a dark blue rounded square with a few stars.

constexpr int kIconSize = 32;

struct Point {
  float x, y;
};

// Even-odd rule: counts the edges that cross a horizontal ray running right from the point, and an
// odd count means inside. The division only runs when the edge's ends lie on opposite sides of y,
// so b.y - a.y is never zero.
bool InPolygon(const Point* points, size_t count, float x, float y) {
  bool inside = false;
  for (size_t i = 0, j = count - 1; i < count; j = i++) {
    const Point& a = points[i];
    const Point& b = points[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Distance test for a square with centre (16,16), half-size 16 and corner radius 6. For the corner
// sample (0.5,0.5), qx = qy = 5.5 and the distance is about 7.8, above 6, so the point is outside
// and the pixel stays transparent.
bool InRoundedSquare(float x, float y) {
  constexpr float kHalf = 16.0f, kRadius = 6.0f, kCentre = 16.0f;
  const float qx = std::fabs(x - kCentre) - (kHalf - kRadius);
  const float qy = std::fabs(y - kCentre) - (kHalf - kRadius);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) <= kRadius;
}

struct Colour {
  float r, g, b;
};

// Linear blend: an amount of 0 keeps under, 1 gives over, and 0.5 gives the midpoint.
Colour Mix(Colour under, Colour over, float amount) {
  return {under.r + (over.r - under.r) * amount, under.g + (over.g - under.g) * amount,
          under.b + (over.b - under.b) * amount};
}

const std::array<uint32_t, kIconSize * kIconSize>& ProgramIconPixels() {
  // The static lambda runs once, on the first call.
  static const std::array<uint32_t, kIconSize* kIconSize> pixels = [] {
    static constexpr Point kHull[] = {{16, 3},  {20, 14},    {27.5f, 21}, {27.5f, 25}, {19.5f, 23},
                                      {16, 26}, {12.5f, 23}, {4.5f, 25},  {4.5f, 21},  {12, 14}};
    static constexpr Point kFlame[] = {{13.5f, 23}, {18.5f, 23}, {16, 30.5f}};
    static constexpr Point kStars[] = {{5, 6}, {25, 5}, {8, 16}, {27, 13}, {23, 28}, {6, 28}, {11, 4}};
    std::array<uint32_t, kIconSize * kIconSize> out{};
    // Each pixel takes 4×4 = 16 samples, and a shape's coverage is its hit count over 16. A pixel
    // half covered by the hull gets 8/16 = 0.5, which gives smooth edges.
    constexpr int kSamples = 4;
    for (int y = 0; y < kIconSize; ++y) {
      for (int x = 0; x < kIconSize; ++x) {
        float square = 0, hull = 0, flame = 0, cockpit = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            const float fx = x + (sx + 0.5f) / kSamples, fy = y + (sy + 0.5f) / kSamples;
            square += InRoundedSquare(fx, fy);
            hull += InPolygon(kHull, std::size(kHull), fx, fy);
            flame += InPolygon(kFlame, std::size(kFlame), fx, fy);
            // The cockpit is an ellipse with centre (16,13) and half-axes 1.8 and 3.2.
            const float ex = (fx - 16) / 1.8f, ey = (fy - 13) / 3.2f;
            cockpit += ex * ex + ey * ey <= 1;
          }
        }
        constexpr float kCount = kSamples * kSamples;
        // t runs from 0 on the top row to 1 on row 31 and shades both the background and the hull.
        const float t = y / float(kIconSize - 1);
        Colour c = Mix({0.04f, 0.06f, 0.19f}, {0.11f, 0.17f, 0.36f}, t);
        for (const Point& star : kStars) {
          // Each star colours only the one pixel whose row and column equal its truncated
          // coordinates.
          if (int(star.x) == x && int(star.y) == y) c = {0.85f, 0.88f, 1.0f};
        }
        // Layers are blended in order: background, flame, hull, then cockpit, so each layer covers
        // the ones before it. The flame's colour moves from its first to its second colour between
        // rows 23 and 30.
        c = Mix(c, Mix({1.0f, 0.9f, 0.3f}, {0.95f, 0.35f, 0.05f}, std::clamp((y - 23) / 7.0f, 0.0f, 1.0f)),
                flame / kCount);
        c = Mix(c, Mix({0.93f, 0.95f, 0.98f}, {0.55f, 0.6f, 0.7f}, t), hull / kCount);
        c = Mix(c, {0.2f, 0.75f, 0.95f}, cockpit / kCount);
        const auto byte = [](float v) {
          return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        };
        // Alpha comes only from the rounded square's coverage, so everything outside it is
        // transparent. The channels are packed as ARGB8888, with alpha in the top byte.
        out[static_cast<size_t>(y * kIconSize + x)] =
            byte(square / kCount) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
      }
    }
    return out;
  }();
  return pixels;
}

void SetWindowIcon(SDL_Window* window, HICON icon) {
  // Only the program icon is drawn; any other icon leaves SDL's default.
  if (icon != &g_programIcon) return;
  const auto& pixels = ProgramIconPixels();
  // The surface wraps the static pixels without owning them (pitch 32 × 4 = 128 bytes), so freeing
  // it leaves the array in place.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), kIconSize, kIconSize, 32,
                                         kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// ---------------------------------------------------------------------------
// The message source.

LPARAM ClientSize(const Window& window) {
  int width = 0, height = 0;
  SDL_GetWindowSize(window.sdl, &width, &height);
  // Width goes in the low word and height in the high word; each is cut to 16 bits.
  return MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height));
}

void PostSize(HWND handle, Window& window, WPARAM type, LPARAM size) {
  // Posts only when the type or size differs from the last WM_SIZE posted. SHOWN followed by
  // SIZE_CHANGED at the same 800×600 posts once.
  if (window.sizePosted && window.sizeType == type && window.size == size) return;
  window.sizePosted = true;
  window.sizeType = type;
  window.size = size;
  PostMessage(handle, WM_SIZE, type, size);
}

// While the procedure handles WM_SETCURSOR, SetCursor only records its choice, and that choice is
// applied once afterwards. A procedure that never calls SetCursor leaves a null choice, which
// hides the cursor.
void SendSetCursor(HWND handle) {
  WindowSystem& system = System();
  system.choosingCursor = true;
  system.chosenCursor = nullptr;
  // As on Windows: wParam is the window, and lParam holds the hit code HTCLIENT in its low word
  // and WM_MOUSEMOVE in its high word.
  SendMessage(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  system.choosingCursor = false;
  system.cursor = system.chosenCursor;
  ShowCursorFor(system.cursor);
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  const HWND handle = FromSdlId(event.windowID);
  Window* window = Find(handle);
  // Events for a window that is unknown, or already destroyed, are dropped.
  if (!window) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      PostMessage(handle, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      PostSize(handle, *window, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      PostSize(handle, *window, SIZE_RESTORED, ClientSize(*window));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // SDL reports every change of size this way (a user's resize also as
      // SDL_WINDOWEVENT_RESIZED, which always comes with it). A minimised
      // window reports its size when it is restored.
      if (window->sizePosted && window->sizeType == SIZE_MINIMIZED) break;
      PostSize(handle, *window, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(event.data1), static_cast<WORD>(event.data2)));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // The high word stays 0: a window gaining focus is not reported as minimised.
      PostMessage(handle, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      PostMessage(handle, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_ENTER:
      SendSetCursor(handle);
      break;
    default:
      break;
  }
}

void HandleEvent(const SDL_Event& event) {
  // Copied: a listener may add or remove listeners.
  const std::vector<EventListener> listeners = System().listeners;
  // Listeners see every event, before any translation.
  for (EventListener listener : listeners) listener(&event);

  switch (event.type) {
    // Each window gets WM_CLOSE, which DefWindowProc handles by destroying the window.
    case SDL_QUIT: {
      std::vector<HWND> handles;
      for (const auto& entry : System().windows) handles.push_back(entry.first);
      for (HWND handle : handles) PostMessage(handle, WM_CLOSE, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_MOUSEMOTION:
      if (HWND handle = FromSdlId(event.motion.windowID)) SendSetCursor(handle);
      break;
    default:
      break;
  }
}

bool Pump(bool wait) {
  WindowSystem& system = System();
  // With video not started or no windows left, the pump reports that nothing can arrive, so
  // GetMessage returns -1 once the last window is gone.
  if (!system.videoStarted || system.windows.empty()) return false;
  SDL_Event event;
  // Blocks for at most one event, and only when asked to wait, then drains whatever else is
  // pending without waiting.
  if (wait && SDL_WaitEvent(&event)) HandleEvent(event);
  while (SDL_PollEvent(&event)) HandleEvent(event);
  return !system.windows.empty();
}

}  // namespace

// Refuses a null class, a missing procedure, a name that is empty or an atom, and a name already
// registered in any letter case. The atom is 0xC000 plus the class's index (the first class gets
// 0xC000), and the cap keeps atoms at 0xFFFE or below.
ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc || IS_INTRESOURCE(windowClass->lpszClassName) ||
      windowClass->lpszClassName[0] == '\0') {
    return 0;
  }
  if (FindClass(windowClass->lpszClassName)) return 0;
  auto& classes = System().classes;
  // Atoms of registered classes start at 0xC000, as on Windows.
  if (classes.size() >= 0x3FFF) return 0;
  // The name is copied and data's string pointers are cleared, so nothing points into the caller's
  // memory afterwards.
  classes.push_back(WindowClass{windowClass->lpszClassName, *windowClass});
  classes.back().data.lpszClassName = nullptr;
  classes.back().data.lpszMenuName = nullptr;
  return static_cast<ATOM>(0xC000 + classes.size() - 1);
}

// Frame width is chosen in order: thick frame, then dialog frame, then border. The caption is
// added only when every WS_CAPTION bit is set. With a thick frame, caption and menu, {0,0,640,480}
// becomes {-4,-42,644,484}.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
  if (!rect) return 0;
  LONG frame = 0;
  if (style & WS_THICKFRAME) {
    frame = kThickFrame;
  } else if (style & WS_DLGFRAME) {
    frame = kDialogFrame;
  } else if (style & WS_BORDER) {
    frame = kBorder;
  }
  LONG top = frame;
  if ((style & WS_CAPTION) == WS_CAPTION) top += kCaption;
  if (menu) top += kMenuBar;
  rect->left = Clamp(int64_t{rect->left} - frame);
  rect->top = Clamp(int64_t{rect->top} - top);
  rect->right = Clamp(int64_t{rect->right} + frame);
  rect->bottom = Clamp(int64_t{rect->bottom} + frame);
  return 1;
}

HWND CreateWindowEx(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU, HINSTANCE, void*) {
  const WindowClass* windowClass = FindClass(className);
  if (!windowClass) {
    std::fprintf(stderr, "Window: no window class \"%s\"\n", IS_INTRESOURCE(className) ? "" : className);
    return nullptr;
  }
  if (parent) {
    std::fprintf(stderr, "Window: child windows are not made\n");
    return nullptr;
  }
  if (!StartVideo()) return nullptr;

  // Width and height are outer sizes. The client area is 8 narrower and 46 lower, and at least 1:
  // 648×526 gives 640×480.
  const int clientWidth = static_cast<int>(std::max<int64_t>(1, int64_t{width} - kClientLeft - kClientRight));
  const int clientHeight =
      static_cast<int>(std::max<int64_t>(1, int64_t{height} - kClientTop - kClientBottom));
  // Windows start hidden. Only WS_VISIBLE, or a later ShowWindow, shows them through Show.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) {
    flags |= SDL_WINDOW_BORDERLESS;
  } else if (style & WS_THICKFRAME) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  const char* title = windowName ? windowName : "";
  // The window is placed at the client origin, 4 right and 42 down from the outer position given.
  SDL_Window* sdl = SDL_CreateWindow(title, Clamp(int64_t{x} + kClientLeft), Clamp(int64_t{y} + kClientTop),
                                     clientWidth, clientHeight, flags);
  if (!sdl) {
    std::fprintf(stderr, "Window: cannot make the window \"%s\" (%dx%d): %s\n", title, clientWidth,
                 clientHeight, SDL_GetError());
    return nullptr;
  }
  SetWindowIcon(sdl, windowClass->data.hIcon);

  WindowSystem& system = System();
  // The handle is a counter turned into a pointer and is only used as a key, never dereferenced.
  // Each window advances the counter by 0x10.
  const HWND handle = reinterpret_cast<HWND>(system.nextHandle);
  system.nextHandle += 0x10;
  Window window;
  window.sdl = sdl;
  window.id = SDL_GetWindowID(sdl);
  window.classCursor = windowClass->data.hCursor;
  system.windows.emplace(handle, window);
  SetWindowProc(handle, windowClass->data.lpfnWndProc);
  // Installed on every creation; each call puts the same pump back in place.
  SetMessageSource([](bool wait) { return Pump(wait); });
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  Window* window = Find(handle);
  if (!window || window->destroying) return 0;
  window->destroying = true;
  // The procedure gets WM_DESTROY while the window can still be found. Its procedure is then
  // unregistered, so messages still queued for the handle dispatch to nothing.
  SendMessage(handle, WM_DESTROY, 0, 0);
  SetWindowProc(handle, nullptr);
  SDL_DestroyWindow(window->sdl);
  System().windows.erase(handle);
  return 1;
}

BOOL IsWindow(HWND handle) {
  return Find(handle) ? 1 : 0;
}

namespace {

// Shows a hidden window. On X11 it is mapped here first, with a deadline: a
// window manager that has not mapped it by then still may later, and SDL
// reports that like any other show; meanwhile the program goes on.
void Show(const Window& window) {
  // A window that is already shown is left alone.
  if (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_SHOWN) return;
  const std::chrono::milliseconds limit = System().mapWait;
  if (x11::MapWindow(window.sdl, limit) == x11::MapResult::kTimedOut) {
    std::fprintf(stderr,
                 "Window: the window manager has not shown the window \"%s\" within %lld ms; going on, it "
                 "shows when the window manager maps it\n",
                 SDL_GetWindowTitle(window.sdl), static_cast<long long>(limit.count()));
    return;
  }
  SDL_ShowWindow(window.sdl);
}

}  // namespace

BOOL ShowWindow(HWND handle, int command) {
  Window* window = Find(handle);
  if (!window) return 0;
  const Uint32 flags = SDL_GetWindowFlags(window->sdl);
  // As on Windows, the result is whether the window was visible before the call. An unknown
  // command returns 0 and changes nothing.
  const BOOL wasVisible = (flags & SDL_WINDOW_SHOWN) ? 1 : 0;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(window->sdl);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      Show(*window);
      // The window is restored only when it is minimised or maximised.
      if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(window->sdl);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      Show(*window);
      SDL_MinimizeWindow(window->sdl);
      break;
    case SW_SHOWMAXIMIZED:
      Show(*window);
      SDL_MaximizeWindow(window->sdl);
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWDEFAULT:
      Show(*window);
      break;
    default:
      return 0;
  }
  return wasVisible;
}

// Nothing is painted here; the result only says whether the handle is known.
BOOL UpdateWindow(HWND handle) {
  return Find(handle) ? 1 : 0;
}

// SDL's position and size describe the client area, and the fixed frame is added around them. A
// 640×480 client at (100,100) gives {96,58,744,584}.
BOOL GetWindowRect(HWND handle, RECT* rect) {
  const Window* window = Find(handle);
  if (!window || !rect) return 0;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  SDL_GetWindowSize(window->sdl, &width, &height);
  rect->left = Clamp(int64_t{x} - kClientLeft);
  rect->top = Clamp(int64_t{y} - kClientTop);
  rect->right = Clamp(int64_t{x} + width + kClientRight);
  rect->bottom = Clamp(int64_t{y} + height + kClientBottom);
  return 1;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  const Window* window = Find(handle);
  if (!window || !rect) return 0;
  int width = 0, height = 0;
  SDL_GetWindowSize(window->sdl, &width, &height);
  *rect = RECT{0, 0, width, height};
  return 1;
}

// Only the screen width and height are answered, from display 0's desktop mode; any other index,
// or a failure, gives 0. The call may start video.
int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  if (!StartVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return index == SM_CXSCREEN ? mode.w : mode.h;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_SETCURSOR: {
      const Window* window = Find(handle);
      // The class cursor is set only for a client-area hit on a known window whose class has a
      // cursor. Returning 1 tells the caller the cursor was set.
      if (!window || LOWORD(static_cast<uintptr_t>(lParam)) != HTCLIENT || !window->classCursor) return 0;
      SetCursor(window->classCursor);
      return 1;
    }
    default:
      return 0;
  }
}

// Only the system arrow is known, and only when no instance is given.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance == nullptr && IS_INTRESOURCE(name) &&
      LOWORD(reinterpret_cast<uintptr_t>(name)) == g_arrow.id) {
    return &g_arrow;
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  WindowSystem& system = System();
  const HCURSOR previous = system.cursor;
  // While WM_SETCURSOR is being handled, the choice is only recorded; SendSetCursor applies it.
  if (system.choosingCursor) {
    system.chosenCursor = cursor;
    return previous;
  }
  system.cursor = cursor;
  ShowCursorFor(cursor);
  return previous;
}

HICON LoadIcon(HINSTANCE, LPCSTR name) {
  if (IS_INTRESOURCE(name) && LOWORD(reinterpret_cast<uintptr_t>(name)) == IDI_PROGRAM) return &g_programIcon;
  return nullptr;
}

HBRUSH GetSysColorBrush(int index) {
  return index == COLOR_WINDOW ? &g_windowBrush : nullptr;
}

void* GetNativeWindow(HWND handle) {
  const Window* window = Find(handle);
  return window ? window->sdl : nullptr;
}

void AddEventListener(EventListener listener) {
  auto& listeners = System().listeners;
  // Null and duplicate listeners are ignored.
  if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
    listeners.push_back(listener);
  }
}

void RemoveEventListener(EventListener listener) {
  auto& listeners = System().listeners;
  // Removes every equal entry.
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

namespace testing {
// No WM_DESTROY is sent. nextHandle is not reset, so handles stay unique across resets, and
// stopping video makes the next window start it again.
void ResetWindows() {
  WindowSystem& system = System();
  for (auto& [handle, window] : system.windows) {
    SetWindowProc(handle, nullptr);
    SDL_DestroyWindow(window.sdl);
  }
  system.windows.clear();
  system.classes.clear();
  system.listeners.clear();
  system.cursor = &g_arrow;
  system.choosingCursor = false;
  system.mapWait = kMapWait;
  SetMessageSource(nullptr);
  if (system.videoStarted) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    system.videoStarted = false;
  }
}

void SetMapWait(std::chrono::milliseconds limit) {
  System().mapWait = limit;
}
}  // namespace testing

}  // namespace win
