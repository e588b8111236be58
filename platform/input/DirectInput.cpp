/*
 * Emulates DirectInput 8 keyboard and mouse devices on top of one process-wide input state that
 * the window's events write into. DirectInput8Create registers HandleEvent with the window and
 * returns the factory. CreateDevice makes devices that add themselves to the shared device list
 * when built and leave it when destroyed. A keyboard read copies the shared key bytes. A mouse
 * read returns the motion that device gathered since its last read, plus the shared button bytes.
 * Losing the focus clears keys and buttons and takes acquired foreground devices away, and
 * relative mouse mode follows whether an exclusive mouse is acquired.
 */
#include "platform/input/DirectInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/input/Events.h"
#include "platform/input/InputState.h"
#include "platform/win/Window.h"

namespace input {

// SetDataFormat compares these by address only. dwDataSize is the exact size GetDeviceState
// demands: 256 bytes for the keyboard, sizeof(DIMOUSESTATE) (16) for the mouse.
const DIDATAFORMAT c_dfDIKeyboard = {256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIMOUSESTATE)};
// CreateDevice tells the two system devices apart by the device field alone.
const GUID GUID_SysKeyboard = {1};
const GUID GUID_SysMouse = {2};

// ---------------------------------------------------------------------------
// Shared state

namespace state {
namespace {

// Keys and buttons are levels shared by every device. Motion is kept per device instead, because
// each mouse empties its own total when read.
struct Shared {
  std::array<BYTE, 256> keys{};
  std::array<BYTE, 4> buttons{};
  std::vector<IDirectInputDevice8*> devices;
  bool active = true;
};

// A function-local static, so the state is built on first use, whatever order other files' statics
// start in.
Shared& S() {
  static Shared shared;
  return shared;
}

}  // namespace

std::array<BYTE, 256>& Keys() {
  return S().keys;
}
std::array<BYTE, 4>& Buttons() {
  return S().buttons;
}

void AddDevice(IDirectInputDevice8* device) {
  S().devices.push_back(device);
}

void RemoveDevice(IDirectInputDevice8* device) {
  auto& list = S().devices;
  // Erase-remove drops every entry equal to device. Relative mode is recomputed because the
  // removed device may have been the acquired exclusive mouse.
  list.erase(std::remove(list.begin(), list.end(), device), list.end());
  UpdateRelativeMode();
}

void KeyChanged(uint8_t scanCode, bool down) {
  // scanCode is a uint8_t, so it always indexes inside the 256 key bytes.
  S().keys[scanCode] = down ? 0x80 : 0x00;
}

void ButtonChanged(int button, bool down) {
  // Out-of-range numbers, such as the -1 that Events.cpp gives for buttons without a byte, are
  // ignored.
  if (button >= 0 && button < 4) S().buttons[static_cast<size_t>(button)] = down ? 0x80 : 0x00;
}

// Every acquired mouse gets the full motion; mice that are not acquired drop it.
void MouseMoved(LONG dx, LONG dy, LONG dz) {
  for (IDirectInputDevice8* device : S().devices)
    if (!device->IsKeyboard() && device->IsAcquired()) device->AddMotion(dx, dy, dz);
}

void SetActive(bool active) {
  Shared& s = S();
  // Repeated focus events with the same value do nothing.
  if (s.active == active) return;
  s.active = active;
  // Gaining the focus re-acquires nothing; the program must call Acquire again.
  if (active) return;
  // Keys and buttons held when the focus went would otherwise stay down:
  // the window hears nothing of them until it has the focus again.
  s.keys.fill(0);
  s.buttons.fill(0);
  // Only foreground devices are taken away, and each is marked lost so its next read reports
  // DIERR_INPUTLOST once. Background devices keep running.
  for (IDirectInputDevice8* device : s.devices)
    if (device->IsAcquired() && device->IsForeground()) device->LoseAcquisition();
  UpdateRelativeMode();
}

bool Active() {
  return S().active;
}

// Devices and relative mode are left as they are.
void Reset() {
  Shared& s = S();
  s.keys.fill(0);
  s.buttons.fill(0);
  s.active = true;
}

// On while at least one acquired mouse is exclusive. For example, with an exclusive and a
// non-exclusive mouse both acquired, unacquiring the exclusive one turns it off.
void UpdateRelativeMode() {
  bool on = false;
  for (IDirectInputDevice8* device : S().devices)
    if (!device->IsKeyboard() && device->IsAcquired() && device->IsExclusive()) on = true;
  SetRelativeMouse(on);
}

}  // namespace state

// ---------------------------------------------------------------------------
// Devices

IDirectInputDevice8::IDirectInputDevice8(bool keyboard) : keyboard_(keyboard) {
  // Registration is what lets MouseMoved and SetActive reach this device.
  state::AddDevice(this);
}

IDirectInputDevice8::~IDirectInputDevice8() {
  acquired_ = false;
  // Removal recomputes relative mode, so destroying an acquired exclusive mouse turns it off.
  state::RemoveDevice(this);
}

DWORD IDirectInputDevice8::AddRef() {
  return ++refs_;
}

// A device starts with one reference, the caller's from CreateDevice, and deletes itself when the
// count reaches zero.
DWORD IDirectInputDevice8::Release() {
  DWORD left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT IDirectInputDevice8::SetDataFormat(const DIDATAFORMAT* format) {
  if (acquired_) return DIERR_ACQUIRED;
  // Only the predefined format for this kind of device is accepted, so a copy with the same
  // contents is rejected.
  if (format != (keyboard_ ? &c_dfDIKeyboard : &c_dfDIMouse)) return DIERR_INVALIDPARAM;
  format_ = format;
  return DI_OK;
}

HRESULT IDirectInputDevice8::SetCooperativeLevel(void* window, DWORD flags) {
  // Exactly one access bit and one focus bit must be set; other bits are dropped. For example,
  // DISCL_EXCLUSIVE | DISCL_FOREGROUND stores 0x05.
  const DWORD access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const DWORD focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  if (access == 0 || access == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
  if (focus == 0 || focus == (DISCL_FOREGROUND | DISCL_BACKGROUND)) return DIERR_INVALIDPARAM;
  if ((focus & DISCL_FOREGROUND) && window == nullptr) return DIERR_INVALIDPARAM;
  // Flags are validated first, so bad flags on an acquired device report DIERR_INVALIDPARAM rather
  // than DIERR_ACQUIRED.
  if (acquired_) return DIERR_ACQUIRED;
  cooperative_ = access | focus;
  window_ = window;
  return DI_OK;
}

HRESULT IDirectInputDevice8::SetProperty(DIPROP property, const DIPROPHEADER* header) {
  // The header must describe a whole DIPROPDWORD for the device itself, since the value is read
  // from beyond the header.
  if (header == nullptr || header->dwSize != sizeof(DIPROPDWORD) ||
      header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwHow != DIPH_DEVICE || header->dwObj != 0)
    return DIERR_INVALIDPARAM;
  if (acquired_) return DIERR_ACQUIRED;
  const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
  switch (property) {
    case DIPROP::BufferSize:
      bufferSize_ = value;
      return DI_OK;
    case DIPROP::AxisMode:
      if (keyboard_) return DIERR_INVALIDPARAM;
      // Relative motion is the one mode this system reads.
      return value == DIPROPAXISMODE_REL ? DI_OK : DIERR_UNSUPPORTED;
  }
  // Reached for values outside the DIPROP enumerators.
  return DIERR_INVALIDPARAM;
}

HRESULT IDirectInputDevice8::SetEventNotification(void* event) {
  if (acquired_) return DIERR_ACQUIRED;
  event_ = event;
  return DI_OK;
}

HRESULT IDirectInputDevice8::Acquire() {
  if (format_ == nullptr) return DIERR_INVALIDPARAM;
  if (acquired_) return DI_NOEFFECT;
  // A foreground device cannot be acquired while the window lacks the focus.
  if (IsForeground() && !state::Active()) return DIERR_OTHERAPPHASPRIO;
  acquired_ = true;
  lost_ = false;
  // Motion from before acquiring is discarded.
  dx_ = dy_ = dz_ = 0;
  // Only mice take part in relative mode.
  if (!keyboard_) state::UpdateRelativeMode();
  return DI_OK;
}

HRESULT IDirectInputDevice8::Unacquire() {
  // Cleared even when not acquired, so a lost device that is unacquired reports DIERR_NOTACQUIRED
  // rather than DIERR_INPUTLOST.
  lost_ = false;
  if (!acquired_) return DI_NOEFFECT;
  acquired_ = false;
  if (!keyboard_) state::UpdateRelativeMode();
  return DI_OK;
}

// Does not recompute relative mode; SetActive does that once after all devices.
void IDirectInputDevice8::LoseAcquisition() {
  acquired_ = false;
  lost_ = true;
}

void IDirectInputDevice8::AddMotion(LONG dx, LONG dy, LONG dz) {
  // Motion adds up until the next read; wrapping keeps a flood of events
  // from overflowing.
  dx_ = static_cast<LONG>(static_cast<uint32_t>(dx_) + static_cast<uint32_t>(dx));
  dy_ = static_cast<LONG>(static_cast<uint32_t>(dy_) + static_cast<uint32_t>(dy));
  dz_ = static_cast<LONG>(static_cast<uint32_t>(dz_) + static_cast<uint32_t>(dz));
}

HRESULT IDirectInputDevice8::GetDeviceState(DWORD size, void* data) {
  // size must equal the format's dwDataSize: 256 for the keyboard, 16 for the mouse.
  if (data == nullptr || format_ == nullptr || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
  if (!acquired_) {
    // Loss is reported once; later reads give DIERR_NOTACQUIRED.
    if (lost_) {
      lost_ = false;
      return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
  }
  if (keyboard_) {
    std::memcpy(data, state::Keys().data(), 256);
    return DI_OK;
  }
  DIMOUSESTATE mouse{};
  mouse.lX = dx_;
  mouse.lY = dy_;
  mouse.lZ = dz_;
  std::memcpy(mouse.rgbButtons, state::Buttons().data(), 4);
  // Motion restarts from zero so the next read gives motion since this one. Buttons are levels and
  // stay.
  dx_ = dy_ = dz_ = 0;
  std::memcpy(data, &mouse, sizeof mouse);
  return DI_OK;
}

// ---------------------------------------------------------------------------
// DirectInput object

DWORD IDirectInput8::AddRef() {
  return ++refs_;
}

DWORD IDirectInput8::Release() {
  DWORD left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT IDirectInput8::CreateDevice(const GUID& device, IDirectInputDevice8** out, void* outer) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return E_NOINTERFACE;
  // The caller owns the new device's one reference; the factory keeps none.
  if (device.device == GUID_SysKeyboard.device) {
    *out = new IDirectInputDevice8(true);
  } else if (device.device == GUID_SysMouse.device) {
    *out = new IDirectInputDevice8(false);
  } else {
    return DIERR_INVALIDPARAM;
  }
  return DI_OK;
}

HRESULT DirectInput8Create(void* instance, DWORD version, IDirectInput8** out, void* outer) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return E_NOINTERFACE;
  // Only DIRECTINPUT_VERSION is accepted.
  if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  // From now on the window's events feed the devices.
  win::AddEventListener(&HandleEvent);
  *out = new IDirectInput8();
  return DI_OK;
}

}  // namespace input
