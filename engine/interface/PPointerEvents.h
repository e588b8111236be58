// The pointer events of the game's input task, on their way to the game's
// interfaces: the pointer moved, a mouse button went down, a mouse button
// went up. Positions are the cursor's window pixels; buttons are 0 (left),
// 1 (right) and 2 (middle).
//
// The interfaces hand their three receivers over once with
// SetPointerHandlers; each receiver passes the event to every interface. An
// event whose receiver is not set goes nowhere.
#pragma once

struct SPPointerHandlers {
  void (*mouseMove)(float x, float y) = nullptr;
  void (*mouseDown)(int button, float x, float y) = nullptr;
  void (*mouseUp)(int button, float x, float y) = nullptr;
};

// Replaces the receivers; SPPointerHandlers{} takes them away again.
void SetPointerHandlers(const SPPointerHandlers& handlers);
const SPPointerHandlers& GetPointerHandlers();

// What the input task calls.
void MouseMoveAll(float x, float y);
void MouseDownAll(int button, float x, float y);
void MouseUpAll(int button, float x, float y);
