/*
 * Tests an input layer that offers DirectInput 8 style keyboard and mouse devices, fed by SDL
 * events or by injected key, button, motion, wheel and focus changes. The Devices fixture builds
 * both devices in the order the test relies on: create the device, set its data format, set its
 * cooperative level, set the mouse's notification, buffer size and relative axis mode, and acquire
 * last. The Inject functions and ResetInputState are free functions rather than device methods, so
 * each test resets before and after itself. Tests inject input and then read it back through
 * GetDeviceState. The RelativeMouse test runs the test binary again under Xvfb, because SDL
 * relative mouse mode needs a window.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/input/DirectInput.h"
#include "platform/input/Events.h"
#include "platform/input/ScanCodes.h"

namespace {

using namespace input;

// Only its address is used. Foreground exclusive levels need a non-null window, as
// SetUpCallsCheckTheirArguments shows, and the mouse's event notification target is the same
// address.
int g_window;  // stands for the program's window handle

// The devices as the game's input task sets them up.
class Devices : public ::testing::Test {
 protected:
  // A failing ASSERT here returns early and leaves later pointers null, which TearDown allows for.
  // SetDataFormat must come before Acquire: Acquire without a format fails, and SetDataFormat on
  // an acquired device returns DIERR_ACQUIRED.
  void SetUp() override {
    // Clears keys, buttons, motion and focus left behind by an earlier test.
    ResetInputState();
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di, nullptr), DI_OK);
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->SetCooperativeLevel(&g_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(&g_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->SetEventNotification(&g_window), DI_OK);
    // The header gives the whole struct's size and the header's size; object 0 with DIPH_DEVICE
    // makes the property apply to the whole device. dwData 2 is the buffer size.
    DIPROPDWORD prop{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 2};
    ASSERT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &prop.diph), DI_OK);
    // The same struct is reused with only dwData changed. Relative mode makes lX and lY report
    // motion since the last read.
    prop.dwData = DIPROPAXISMODE_REL;
    ASSERT_EQ(mouse->SetProperty(DIPROP_AXISMODE, &prop.diph), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
  }
  // The devices are released before the DirectInput object. The null checks cover a SetUp that
  // stopped partway.
  void TearDown() override {
    if (keyboard) keyboard->Release();
    if (mouse) mouse->Release();
    if (di) di->Release();
    ResetInputState();
  }

  // gtest's ASSERT macros only work in void functions, so these value-returning helpers check with
  // EXPECT. The array is indexed by scan code, and 0x80 marks a held key.
  std::array<BYTE, 256> Keys() {
    std::array<BYTE, 256> keys{};
    EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DI_OK);
    return keys;
  }
  // Each read also clears the relative motion gathered since the previous read, so calling this
  // changes what the next call returns.
  DIMOUSESTATE Mouse() {
    DIMOUSESTATE m{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof m, &m), DI_OK);
    return m;
  }

  IDirectInput8* di = nullptr;
  IDirectInputDevice8* keyboard = nullptr;
  IDirectInputDevice8* mouse = nullptr;
};

// Checks each SDL key against its expected code. Keys with no code give 0. The round trip through
// SdlFromScanCode is tried only for non-zero codes, because 0 belongs to more than one SDL key
// (UNKNOWN and MUTE here) and so has no single inverse.
TEST(ScanCodes, SdlKeysGiveDirectInputCodes) {
  struct Case {
    SDL_Scancode sdl;
    uint8_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_0, 0x0B},          {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_RCTRL, 0x9D},      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_LALT, 0x38},       {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_KP_7, 0x47},       {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_KP_ENTER, 0x9C},   {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_KP_MINUS, 0x4A},   {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_EQUALS, 0x8D},    {SDL_SCANCODE_KP_COMMA, 0xB3},   {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_DOWN, 0xD0},         {SDL_SCANCODE_LEFT, 0xCB},       {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_HOME, 0xC7},         {SDL_SCANCODE_END, 0xCF},        {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_PAGEDOWN, 0xD1},     {SDL_SCANCODE_INSERT, 0xD2},     {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_F1, 0x3B},           {SDL_SCANCODE_F10, 0x44},        {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_F15, 0x66},        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_PAUSE, 0xC5},        {SDL_SCANCODE_GRAVE, 0x29},      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_UNKNOWN, 0x00},      {SDL_SCANCODE_MUTE, 0x00},
  };
  for (const Case& c : cases) {
    // Streaming the key's name labels any failing case.
    EXPECT_EQ(ScanCodeFromSdl(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
    if (c.code != 0) {
      EXPECT_EQ(ScanCodeFromSdl(SdlFromScanCode(c.code)), c.code);
    }
  }
  // Indexes outside the SDL range, below zero or at the count, must give 0 rather than read past
  // the table.
  EXPECT_EQ(ScanCodeFromSdl(-1), 0);
  EXPECT_EQ(ScanCodeFromSdl(SDL_NUM_SCANCODES), 0);
}

// Key state is a level, not an event. A key reads 0x80 from its press until its release, and the
// right Ctrl's code does not light the left Ctrl's slot.
TEST_F(Devices, KeyStateFollowsInjectedKeys) {
  EXPECT_EQ(Keys()[0x39], 0);
  InjectKey(0x39, true);  // Space
  InjectKey(0x9D, true);  // RCtrl
  auto keys = Keys();
  EXPECT_EQ(keys[0x39], 0x80);
  EXPECT_EQ(keys[0x9D], 0x80);
  EXPECT_EQ(keys[0x1D], 0x00);  // the left Ctrl is another key
  InjectKey(0x39, false);
  keys = Keys();
  EXPECT_EQ(keys[0x39], 0x00);
  EXPECT_EQ(keys[0x9D], 0x80);
}

// Only the events subsystem is started, because pushing and polling need no window. HandleEvent
// turns the keypad 8 key-down into code 0x48. The key state is read after SDL_Quit, so it outlives
// SDL.
TEST_F(Devices, EventsPushedThroughSdlReachTheKeyboard) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_KP_8;
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(&e);
  SDL_Quit();
  EXPECT_EQ(Keys()[0x48], 0x80);  // "NumPad 8"
}

// Motions add up between reads: x is 5+2=7 and y is -3+10=7. One wheel step of -1 reads as -120.
// The second read is all zero because the first read cleared the totals.
TEST_F(Devices, MouseGivesMotionSinceTheLastRead) {
  InjectMouseMotion(5, -3);
  InjectMouseMotion(2, 10);
  InjectMouseWheel(-1);
  DIMOUSESTATE m = Mouse();
  EXPECT_EQ(m.lX, 7);
  EXPECT_EQ(m.lY, 7);
  EXPECT_EQ(m.lZ, -120);
  m = Mouse();
  EXPECT_EQ(m.lX, 0);
  EXPECT_EQ(m.lY, 0);
  EXPECT_EQ(m.lZ, 0);
}

// Unlike motion, button states survive a read. Button 1 was never pressed and stays 0, while
// button 2 stays down after button 0 is released.
TEST_F(Devices, MouseButtonsAreHeldUntilReleased) {
  InjectMouseButton(0, true);
  InjectMouseButton(2, true);
  DIMOUSESTATE m = Mouse();
  EXPECT_EQ(m.rgbButtons[0], 0x80);
  EXPECT_EQ(m.rgbButtons[1], 0x00);
  EXPECT_EQ(m.rgbButtons[2], 0x80);
  EXPECT_EQ(Mouse().rgbButtons[0], 0x80);  // still down on the next read
  InjectMouseButton(0, false);
  m = Mouse();
  EXPECT_EQ(m.rgbButtons[0], 0x00);
  EXPECT_EQ(m.rgbButtons[2], 0x80);
}

// A second Unacquire returns DI_NOEFFECT. The 0x55 fill shows that a refused read leaves the
// caller's buffer untouched. Motion injected while the mouse is unacquired is dropped, so lX is
// still 0 after the mouse is acquired again.
TEST_F(Devices, UnacquiredDevicesReportNotAcquiredAndKeepTheBuffer) {
  ASSERT_EQ(keyboard->Unacquire(), DI_OK);
  EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
  std::array<BYTE, 256> keys;
  keys.fill(0x55);
  EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DIERR_NOTACQUIRED);
  EXPECT_EQ(keys[0], 0x55);

  ASSERT_EQ(mouse->Unacquire(), DI_OK);
  InjectMouseMotion(40, 40);  // not seen: the mouse is not acquired
  DIMOUSESTATE m{};
  EXPECT_EQ(mouse->GetDeviceState(sizeof m, &m), DIERR_NOTACQUIRED);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  EXPECT_EQ(Mouse().lX, 0);
}

// Losing focus unacquires both foreground devices. The first read after that returns
// DIERR_INPUTLOST and later reads return DIERR_NOTACQUIRED. Acquire is refused until focus
// returns, and a second Acquire then returns DI_NOEFFECT.
TEST_F(Devices, LosingTheFocusTakesForegroundDevicesAway) {
  InjectKey(0x1E, true);
  InjectMouseButton(0, true);
  InjectFocus(false);
  EXPECT_FALSE(IsWindowActive());
  EXPECT_FALSE(keyboard->IsAcquired());

  std::array<BYTE, 256> keys{};
  EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DIERR_NOTACQUIRED);
  DIMOUSESTATE m{};
  EXPECT_EQ(mouse->GetDeviceState(sizeof m, &m), DIERR_INPUTLOST);
  // The window is not in front: acquiring fails until it is.
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);

  InjectFocus(true);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(mouse->Acquire(), DI_OK);
  // Keys and buttons held when the focus went are up again.
  EXPECT_EQ(Keys()[0x1E], 0x00);
  EXPECT_EQ(Mouse().rgbButtons[0], 0x00);
}

// A background keyboard with no window acquires and reads while the window is inactive. The
// foreground fixture devices are left as they are.
TEST_F(Devices, BackgroundDevicesStayAcquired) {
  IDirectInputDevice8* background = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &background, nullptr), DI_OK);
  ASSERT_EQ(background->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  ASSERT_EQ(background->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  SetWindowActive(false);
  EXPECT_EQ(background->Acquire(), DI_OK);
  std::array<BYTE, 256> keys{};
  EXPECT_EQ(background->GetDeviceState(256, keys.data()), DI_OK);
  background->Release();
}

// Each call is expected to fail on one bad argument: the size 16, a null buffer, a format change
// while acquired, an Acquire before any format, the keyboard format on a mouse, exclusive and
// nonexclusive together, a null window for a foreground exclusive level, and absolute axis mode.
TEST_F(Devices, SetUpCallsCheckTheirArguments) {
  std::array<BYTE, 256> keys{};
  EXPECT_EQ(keyboard->GetDeviceState(16, keys.data()), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->GetDeviceState(256, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);

  IDirectInputDevice8* device = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &device, nullptr), DI_OK);
  EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(&g_window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  DIPROPDWORD prop{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, DIPROPAXISMODE_ABS};
  EXPECT_EQ(device->SetProperty(DIPROP_AXISMODE, &prop.diph), DIERR_UNSUPPORTED);
  // The header size no longer matches sizeof(DIPROPHEADER). The buffer-size property that SetUp
  // sets without trouble is then refused.
  prop.diph.dwHeaderSize = 12;
  EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &prop.diph), DIERR_INVALIDPARAM);
  device->Release();

  IDirectInput8* other = nullptr;
  // The version 0x0700 is refused, and the out pointer is left null.
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, &other, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(other, nullptr);
}

}  // namespace

namespace {

using namespace input;

// Relative mouse mode needs a real window system: the test runs itself again
// under Xvfb.
TEST(RelativeMouse, ExclusiveMouseTurnsRelativeModeOnWhileAcquired) {
  // Without the variable, the test starts its own executable through /proc/<pid>/exe under the
  // Xvfb script, with the variable set and the filter limited to these tests. The child sees the
  // variable and runs the body below, which stops the recursion. Its output is discarded, so a
  // child failure shows up here only as a non-zero exit status.
  if (std::getenv("ZRV_UNDER_XVFB") == nullptr) {
    const std::string command =
        ZRV_SOURCE_DIR "/tests/support/xvfb-run.sh env ZRV_UNDER_XVFB=1 SDL_VIDEODRIVER=x11 LSAN_OPTIONS=suppressions=" ZRV_SOURCE_DIR
        "/tests/lsan.supp /proc/" +
        std::to_string(getpid()) + "/exe --gtest_filter=RelativeMouse.* > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return;
  }
  ResetInputState();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // A real SDL window is passed as the cooperative-level window, so the layer can switch relative
  // mode on it.
  SDL_Window* window = SDL_CreateWindow("input", 0, 0, 64, 64, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  IDirectInput8* di = nullptr;
  IDirectInputDevice8* mouse = nullptr;
  ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di, nullptr), DI_OK);
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
  ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
  ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  // Relative mode follows acquisition: off before Acquire, on while acquired, off after Unacquire,
  // and off again when focus is lost.
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  ASSERT_EQ(mouse->Unacquire(), DI_OK);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  InjectFocus(false);  // the window lost: the cursor is free again
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  mouse->Release();
  di->Release();
  SDL_DestroyWindow(window);
  SDL_Quit();
  // Leaves no focus or device state behind for other tests in the same process.
  ResetInputState();
}

}  // namespace
