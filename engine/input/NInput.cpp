/*
 * Runs the game's per-frame input. Start loads the bindings, then creates DirectInput's keyboard
 * and mouse on the kernel's window. Each Update re-acquires the devices, reads the mouse and then
 * the keyboard. The mouse state moves a clamped cursor and produces pointer events, fire actions
 * and raw motion commands. The keyboard state is compared with the previous frame's, and each
 * bound key that changed sends its action. The device pointers are set only in CreateDevices and
 * cleared only in ReleaseDevices, which both the destructor and each new set-up call.
 */
#include "engine/input/NInput.h"

#include <algorithm>
#include <cstdio>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/interface/PPointerEvents.h"
#include "engine/kernel/PKernel.h"
#include "engine/script/PScriptManager.h"
#include "platform/gfx/DxErr.h"

CNInput* g_pInput = nullptr;

namespace {

using namespace input;

constexpr const char* kSourceFile = "Input\\NInput";

// A failed DirectInput call of the set-up, in the engine's DirectX report.
void ReportInputError(int line, HRESULT result) {
  LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(kSourceFile, line, result).c_str());
}

// Usable only in functions returning bool. A failing call is logged with its line number and makes
// the enclosing function return false at once. Whatever was created before it stays for
// ReleaseDevices.
#define INPUT_CALL(expression)         \
  do {                                 \
    const HRESULT hr_ = (expression);  \
    if (FAILED(hr_)) {                 \
      ReportInputError(__LINE__, hr_); \
      return false;                    \
    }                                  \
  } while (false)

// The cursor coordinate after a motion, kept on the screen only in the
// direction of the motion: a cursor left beyond the far edge when the screen
// got smaller stays there until it moves towards that edge.
int32_t MoveCoordinate(int32_t position, LONG delta, int32_t screenSize) {
  // Widened to 64 bits so a large delta cannot overflow. With a width of 800: position 790 and
  // delta 50 give 840, cut to 799; position 1000 and delta -10 give 990, which is kept. A
  // zero-sized screen clamps to 0.
  const int64_t moved = static_cast<int64_t>(position) + delta;
  if (delta > 0)
    return static_cast<int32_t>(std::min<int64_t>(moved, std::max<int64_t>(int64_t{screenSize} - 1, 0)));
  return static_cast<int32_t>(std::max<int64_t>(moved, 0));
}

void SendAction(const std::string& params) {
  if (g_pScriptManager) g_pScriptManager->SendCommandByCategory("action_listener", "key_action", params);
}

}  // namespace

CNInput::CNInput() {
  g_pInput = this;
}

CNInput::~CNInput() {
  ReleaseDevices();
  // Cleared only while the global still points here, so a newer instance that took it over keeps
  // it.
  if (g_pInput == this) g_pInput = nullptr;
}

bool CNInput::Start() {
  // A second start would make a second set of devices over the first.
  if (m_bRunning) return false;
  if (FAILED(LoadActions(kActionsFile))) {
    LogPrint(GetLog(), 0, "Input: without \"%s\" the input task does not start\n", kActionsFile);
    return false;
  }
  if (!CreateDevices()) return false;
  return CPTask::Start();
}

bool CNInput::CreateDevices() {
  // What an earlier, failed start left behind.
  ReleaseDevices();
  if (!g_pKernel) {
    LogPrint(GetLog(), 0, "Input: there is no kernel with a window for the input devices\n");
    return false;
  }
  void* const window = g_pKernel->GetWindow();
  void* const instance = g_pKernel->GetInstance();

  INPUT_CALL(DirectInput8Create(instance, DIRECTINPUT_VERSION, &m_pDirectInput, nullptr));

  INPUT_CALL(m_pDirectInput->CreateDevice(GUID_SysKeyboard, &m_pKeyboard, nullptr));
  INPUT_CALL(m_pKeyboard->SetDataFormat(&c_dfDIKeyboard));
  INPUT_CALL(m_pKeyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
  // The window may not be in the foreground yet; Update acquires every frame.
  HRESULT hr = m_pKeyboard->Acquire();
  // Only the foreground refusal is let through; any other Acquire failure aborts the set-up.
  if (FAILED(hr) && hr != DIERR_OTHERAPPHASPRIO) INPUT_CALL(hr);

  INPUT_CALL(m_pDirectInput->CreateDevice(GUID_SysMouse, &m_pMouse, nullptr));
  INPUT_CALL(m_pMouse->SetDataFormat(&c_dfDIMouse));
  INPUT_CALL(m_pMouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND));

  // The header sizes, object 0 with DIPH_DEVICE for the whole device, and a data value of 2 for
  // the buffer size. The same struct is reused with only its data changed for the axis mode.
  DIPROPDWORD property{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 2};
  INPUT_CALL(m_pMouse->SetProperty(DIPROP_BUFFERSIZE, &property.diph));
  property.dwData = DIPROPAXISMODE_REL;
  INPUT_CALL(m_pMouse->SetProperty(DIPROP_AXISMODE, &property.diph));

  hr = m_pMouse->Acquire();
  if (FAILED(hr) && hr != DIERR_OTHERAPPHASPRIO) INPUT_CALL(hr);
  return true;
}

void CNInput::AcquireDevices() {
  if (g_AppActive) {
    if (m_pMouse) m_pMouse->Acquire();
    if (m_pKeyboard) m_pKeyboard->Acquire();
  } else {
    if (m_pMouse) m_pMouse->Unacquire();
    if (m_pKeyboard) m_pKeyboard->Unacquire();
  }
}

void CNInput::ReleaseDevices() {
  // Keyboard and mouse are only made after DirectInput, so without it there is nothing to release.
  if (!m_pDirectInput) return;
  if (m_pKeyboard) {
    m_pKeyboard->Unacquire();
    m_pKeyboard->Release();
    m_pKeyboard = nullptr;
  }
  if (m_pMouse) {
    m_pMouse->Unacquire();
    m_pMouse->Release();
    m_pMouse = nullptr;
  }
  m_pDirectInput->Release();
  m_pDirectInput = nullptr;
}

void CNInput::GetMousePosition(int& x, int& y) const {
  if (m_Bindings.Program() == EProgram::Launcher) {
    m_Bindings.GetMousePosition(x, y);
    return;
  }
  x = m_nMouseX;
  y = m_nMouseY;
}

void CNInput::Update() {
  AcquireDevices();
  UpdateMouse();
  UpdateKeys();
}

void CNInput::UpdateMouse() {
  if (!m_pMouse) return;
  DIMOUSESTATE state{};
  const HRESULT hr = m_pMouse->GetDeviceState(sizeof state, &state);
  // Re-acquires both devices; this frame still counts as a failed read.
  if (hr == DIERR_INPUTLOST) AcquireDevices();
  if (FAILED(hr)) {
    // Nothing was read: no motion, and the buttons stay as they were.
    state = DIMOUSESTATE{};
    // Rebuilding the held state from m_bButtonHeld means the loop below finds no change.
    for (int b = 0; b < kMouseButtons; ++b) state.rgbButtons[b] = m_bButtonHeld[b] ? 0x80 : 0x00;
  }

  const LONG dx = state.lX;
  const LONG dy = state.lY;
  const int32_t oldX = m_nMouseX;
  const int32_t oldY = m_nMouseY;
  m_nMouseX = MoveCoordinate(m_nMouseX, dx, cfg::screenWidth);
  m_nMouseY = MoveCoordinate(m_nMouseY, dy, cfg::screenHeight);
  const float x = static_cast<float>(m_nMouseX);
  const float y = static_cast<float>(m_nMouseY);

  for (int b = 0; b < kMouseButtons; ++b) {
    const bool down = (state.rgbButtons[b] & 0x80) != 0;
    if (down == m_bButtonHeld[b]) continue;
    if (down) {
      MouseDownAll(b, x, y);
      if (b == 0) SendAction("fire,1");
    } else {
      MouseUpAll(b, x, y);
      if (b == 0) SendAction("fire,0");
    }
    m_bButtonHeld[b] = down;
  }

  // The raw motion is sent even when the cursor is clamped. At x 799 on an 800-wide screen, dx 5
  // sends "5,0" but leaves the position, so MouseMoveAll is not called.
  if ((dx != 0 || dy != 0) && g_pScriptManager) {
    char params[32];
    std::snprintf(params, sizeof params, "%d,%d", static_cast<int>(dx), static_cast<int>(dy));
    g_pScriptManager->SendCommandByCategory("mouse", "move", params);
  }

  if (m_nMouseX != oldX || m_nMouseY != oldY) MouseMoveAll(x, y);
}

void CNInput::UpdateKeys() {
  if (!m_pKeyboard) return;
  // Each bound key is compared between these two arrays, so an action goes out once per press and
  // once per release, e.g. "jump,1" and later "jump,0".
  m_PrevKeyState = m_KeyState;
  const HRESULT hr = m_pKeyboard->GetDeviceState(static_cast<DWORD>(m_KeyState.size()), m_KeyState.data());
  if (hr == DIERR_INPUTLOST) m_pKeyboard->Acquire();
  // Nothing was read: no key changed.
  if (FAILED(hr)) m_KeyState = m_PrevKeyState;

  // Key states are still tracked while the flag is clear, so setting it again reports only the
  // changes from the next frame on.
  if (!m_Bindings.KeyActions()) return;
  for (int code = 0; code < CNActionBindings::kKeyCount; ++code) {
    const SPActionBinding& binding = m_Bindings.KeyBinding(code);
    if (!binding.bound) continue;
    const bool was = (m_PrevKeyState[static_cast<size_t>(code)] & 0x80) != 0;
    const bool is = (m_KeyState[static_cast<size_t>(code)] & 0x80) != 0;
    if (was == is) continue;
    SendAction(binding.name + (is ? ",1" : ",0"));
  }
}
