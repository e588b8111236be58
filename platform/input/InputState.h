// The layer's own view of the keyboard, the mouse and the window, shared by
// the devices and the event translation. Internal to platform/input.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win/WinTypes.h"

namespace input {

class IDirectInputDevice8;

namespace state {

// Key bytes by DirectInput scan code and mouse button bytes, 0x80 while down.
std::array<BYTE, 256>& Keys();
std::array<BYTE, 4>& Buttons();

// Devices in existence, so that motion and focus changes reach them.
void AddDevice(IDirectInputDevice8* device);
void RemoveDevice(IDirectInputDevice8* device);

void KeyChanged(uint8_t scanCode, bool down);
void ButtonChanged(int button, bool down);
void MouseMoved(LONG dx, LONG dy, LONG dz);
void SetActive(bool active);
bool Active();
void Reset();

// Turns the system's relative mouse mode on while an exclusive mouse is
// acquired (Events.cpp, where SDL is).
void UpdateRelativeMode();
void SetRelativeMouse(bool on);

}  // namespace state
}  // namespace input
