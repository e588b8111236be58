// Keyboard and mouse in the shape of DirectInput 8, fed by the window's
// events (platform/input/Events.h).
//
// The keyboard gives a 256-byte state indexed by DirectInput scan code (bit
// 0x80 set while the key is down); the mouse gives relative motion since the
// previous read and four button bytes. Devices with the foreground
// cooperative level are taken away when the window loses the focus: the next
// read reports DIERR_INPUTLOST, later reads DIERR_NOTACQUIRED, until the
// device is acquired again.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

namespace input {

// Result codes with their documented values.
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;

// Device properties.
struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
constexpr DWORD DIPH_DEVICE = 0;
enum class DIPROP { BufferSize = 1, AxisMode = 2 };
constexpr DIPROP DIPROP_BUFFERSIZE = DIPROP::BufferSize;
constexpr DIPROP DIPROP_AXISMODE = DIPROP::AxisMode;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;

// The mouse state of c_dfDIMouse: 16 bytes. Buttons 0, 1, 2 and 3 are the
// left, right, middle and first side button; 0x80 while down. The wheel
// moves lZ by 120 per notch.
struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// Data formats: the keyboard's 256 bytes, the mouse's DIMOUSESTATE.
struct DIDATAFORMAT {
  DWORD dwDataSize;
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

// The two system devices.
struct GUID {
  int device;
};
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

class IDirectInputDevice8 {
 public:
  DWORD AddRef();
  DWORD Release();

  HRESULT SetDataFormat(const DIDATAFORMAT* format);
  // window: the handle of the program's window (required with
  // DISCL_FOREGROUND); only one window exists, so any non-null handle names it.
  HRESULT SetCooperativeLevel(void* window, DWORD flags);
  HRESULT SetProperty(DIPROP property, const DIPROPHEADER* header);
  // The event handle is kept; nothing in this system waits on it.
  HRESULT SetEventNotification(void* event);
  HRESULT Acquire();
  HRESULT Unacquire();
  HRESULT GetDeviceState(DWORD size, void* data);

  // The layer's bookkeeping (not DirectInput calls).
  bool IsKeyboard() const { return keyboard_; }
  bool IsAcquired() const { return acquired_; }
  bool IsForeground() const { return (cooperative_ & DISCL_FOREGROUND) != 0; }
  bool IsExclusive() const { return (cooperative_ & DISCL_EXCLUSIVE) != 0; }
  void LoseAcquisition();
  void AddMotion(LONG dx, LONG dy, LONG dz);

 private:
  friend class IDirectInput8;
  explicit IDirectInputDevice8(bool keyboard);
  ~IDirectInputDevice8();

  DWORD refs_ = 1;
  bool keyboard_;
  const DIDATAFORMAT* format_ = nullptr;
  DWORD cooperative_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  void* window_ = nullptr;
  void* event_ = nullptr;
  DWORD bufferSize_ = 0;
  bool acquired_ = false;
  bool lost_ = false;
  LONG dx_ = 0, dy_ = 0, dz_ = 0;
};

class IDirectInput8 {
 public:
  DWORD AddRef();
  DWORD Release();
  HRESULT CreateDevice(const GUID& device, IDirectInputDevice8** out, void* outer);

 private:
  friend HRESULT DirectInput8Create(void*, DWORD, IDirectInput8**, void*);
  IDirectInput8() = default;
  ~IDirectInput8() = default;
  DWORD refs_ = 1;
};

// instance: the program's module handle (not used); version must be
// DIRECTINPUT_VERSION.
HRESULT DirectInput8Create(void* instance, DWORD version, IDirectInput8** out, void* outer);

}  // namespace input
