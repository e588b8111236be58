/*
 * Keeps one set of pointer receivers for the whole program in a function-local static, and hands
 * each event from the input task to its matching receiver when one is set.
 */
#include "engine/interface/PPointerEvents.h"

namespace {

SPPointerHandlers& Handlers() {
  static SPPointerHandlers handlers;
  return handlers;
}

}  // namespace

void SetPointerHandlers(const SPPointerHandlers& handlers) {
  Handlers() = handlers;
}

const SPPointerHandlers& GetPointerHandlers() {
  return Handlers();
}

void MouseMoveAll(float x, float y) {
  if (Handlers().mouseMove) Handlers().mouseMove(x, y);
}

void MouseDownAll(int button, float x, float y) {
  if (Handlers().mouseDown) Handlers().mouseDown(button, x, y);
}

void MouseUpAll(int button, float x, float y) {
  if (Handlers().mouseUp) Handlers().mouseUp(button, x, y);
}
