// DirectInput scan codes of the keyboard, and our table from SDL's scan codes
// (USB usage positions) to them. Both are positional: a key keeps its code
// whatever the keyboard layout.
#pragma once

#include <cstdint>

namespace input {

// The DirectInput scan code of an SDL_Scancode value; 0 for a key that has none.
uint8_t ScanCodeFromSdl(int sdlScancode);

// The SDL_Scancode value that gives a DirectInput scan code; 0
// (SDL_SCANCODE_UNKNOWN) when no SDL key gives it.
int SdlFromScanCode(uint8_t scanCode);

}  // namespace input
