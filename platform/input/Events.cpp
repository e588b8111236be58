/*
 * Turns SDL events into the shared input state. Keys go through the scan-code table, relative
 * motion and wheel notches become device motion, the first four mouse buttons become button bytes,
 * and focus changes set activation. The Inject functions build the same SDL events and pass them
 * to HandleEvent, so injected input takes the path real input takes. SetRelativeMouse lives here
 * with SDL and remembers the last mode it set, so it calls SDL only on a change.
 */
#include "platform/input/Events.h"

#include <SDL.h>

#include "platform/input/InputState.h"
#include "platform/input/ScanCodes.h"

namespace input {
namespace {

// One wheel notch moves the mouse's z axis by this much, as on Windows.
constexpr LONG kWheelDelta = 120;

// The device button number of an SDL button; -1 for buttons the mouse state
// has no byte for.
int ButtonIndex(Uint8 sdlButton) {
  // Any other button, such as SDL_BUTTON_X2, gives -1, which ButtonChanged ignores.
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    case SDL_BUTTON_X1:
      return 3;
    default:
      return -1;
  }
}

// The inverse of ButtonIndex. It gives 0 for numbers outside 0 to 3, and InjectMouseButton then
// does nothing.
Uint8 SdlButton(int button) {
  switch (button) {
    case 0:
      return SDL_BUTTON_LEFT;
    case 1:
      return SDL_BUTTON_RIGHT;
    case 2:
      return SDL_BUTTON_MIDDLE;
    case 3:
      return SDL_BUTTON_X1;
    default:
      return 0;
  }
}

// The mode last given to SDL, compared before each call.
bool g_relative = false;

}  // namespace

void HandleEvent(const void* sdlEvent) {
  if (sdlEvent == nullptr) return;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint8_t code = ScanCodeFromSdl(e.key.keysym.scancode);
      // Keys with no DirectInput code map to 0 and are dropped, so key byte 0 is never set here.
      if (code != 0) state::KeyChanged(code, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION:
      // Events with no relative motion are skipped.
      if (e.motion.xrel != 0 || e.motion.yrel != 0) state::MouseMoved(e.motion.xrel, e.motion.yrel, 0);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      state::ButtonChanged(ButtonIndex(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEWHEEL: {
      LONG notches = e.wheel.y;
      // Negating flipped values gives one sign per physical direction. For example, y = 2 gives lZ
      // +240 with SDL_MOUSEWHEEL_NORMAL and -240 with SDL_MOUSEWHEEL_FLIPPED.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches != 0) state::MouseMoved(0, 0, notches * kWheelDelta);
      break;
    }
    case SDL_WINDOWEVENT:
      // Only focus gained and lost matter; other window events are ignored.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) state::SetActive(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) state::SetActive(false);
      break;
    default:
      break;
  }
}

void SetWindowActive(bool active) {
  state::SetActive(active);
}
bool IsWindowActive() {
  return state::Active();
}

void InjectKey(uint8_t scanCode, bool down) {
  const int sdl = SdlFromScanCode(scanCode);
  if (sdl == SDL_SCANCODE_UNKNOWN) return;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(sdl);
  HandleEvent(&e);
}

void InjectMouseMotion(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  HandleEvent(&e);
}

void InjectMouseButton(int button, bool down) {
  const Uint8 sdl = SdlButton(button);
  if (sdl == 0) return;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = sdl;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  HandleEvent(&e);
}

void InjectMouseWheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  // Normal direction passes notches unchanged, so 1 notch adds 120 to lZ.
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  HandleEvent(&e);
}

void InjectFocus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  HandleEvent(&e);
}

void ResetInputState() {
  state::Reset();
}

namespace state {

void SetRelativeMouse(bool on) {
  // Without a video system (tests with no window) there is no cursor to hide.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    g_relative = false;
    return;
  }
  if (on == g_relative) return;
  g_relative = on;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

}  // namespace state
}  // namespace input
