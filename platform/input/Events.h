// Where the input devices get their data: the window's event pump hands every
// SDL event to HandleEvent. The layer keeps its own key and button state from
// these events (SDL's own keyboard state does not see injected events), so
// real and injected input behave the same.
#pragma once

#include <cstdint>

namespace input {

// Takes one event; `sdlEvent` points to an SDL_Event. Keys, mouse motion,
// buttons and wheel, and the window's focus changes are used; every other
// event is ignored.
void HandleEvent(const void* sdlEvent);

// The window's activation. Losing it takes every acquired foreground device
// away and releases all keys and buttons; the window starts active.
void SetWindowActive(bool active);
bool IsWindowActive();

// Injection for tests and in-process runs of the programs: each builds the
// SDL event a real device would give and passes it to HandleEvent.
// Keys are given by DirectInput scan code; a code that no SDL key produces
// does nothing. Mouse buttons are 0 (left), 1 (right), 2 (middle), 3 (side).
void InjectKey(uint8_t scanCode, bool down);
void InjectMouseMotion(int dx, int dy);
void InjectMouseButton(int button, bool down);
void InjectMouseWheel(int notches);
void InjectFocus(bool gained);

// Forgets all key and button state and makes the window active again (for
// tests that share one process).
void ResetInputState();

}  // namespace input
