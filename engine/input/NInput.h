// CNInput: the input object. In the game it is the input task: it owns the
// keyboard and the mouse, keeps the on-screen cursor, and turns every
// frame's device state into
//   - pointer events for the interfaces (engine/interface/PPointerEvents.h):
//     the cursor moved, a mouse button went down or up;
//   - "key_action" commands to the scripts of the category "action_listener":
//     "<action>,1" when a bound key goes down and "<action>,0" when it comes
//     up, and "fire,1" / "fire,0" for the left mouse button;
//   - a "move" command ("<dx>,<dy>", the raw motion) to the category "mouse".
// A frame's commands leave in this order: the fire press or release, "move",
// then the keys in ascending scan-code order.
//
// The bindings come from "Actions.cfg" (engine/input/NActionBindings.h), read when
// the task starts; without them the task does not start. In the launcher
// the object only carries the bindings and the interface cursor: it is never
// started there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/NActionBindings.h"
#include "engine/kernel/PTask.h"
#include "platform/input/DirectInput.h"
#include "platform/win/WinTypes.h"

class CNInput;
extern CNInput* g_pInput;

class CNInput : public CPTask {
 public:
  static constexpr int32_t kPriority = 12;
  static constexpr const char* kActionsFile = "Actions.cfg";
  static constexpr int kMouseButtons = 3;

  // Priority 5000 until the creator sets another; the bindings reader is
  // the running program's. Sets g_pInput.
  CNInput();
  // Releases the devices and clears g_pInput.
  ~CNInput() override;
  CNInput(const CNInput&) = delete;
  CNInput& operator=(const CNInput&) = delete;

  int GetSize() const override { return static_cast<int>(sizeof(CNInput)); }
  std::string GetDescription() const override { return "CNInput"; }
  // Reads "Actions.cfg", makes the keyboard (shared, foreground) and the
  // mouse (exclusive, foreground, relative motion) on the kernel's window,
  // acquires both, then starts the task. False, with the reason in the log,
  // when the file cannot be read, a device cannot be made, or the task runs
  // already. A window that is not in the foreground does not stop the start:
  // every frame acquires the devices anyway.
  bool Start() override;
  // One frame of input; see the file comment.
  void Update() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  // Acquires the mouse and the keyboard while the application is active,
  // else gives them up. Results are not looked at.
  void AcquireDevices();
  // Gives up and releases the keyboard, the mouse and DirectInput.
  void ReleaseDevices();

  // The cursor in window pixels (the launcher's: its float cursor truncated).
  void GetMousePosition(int& x, int& y) const;

  // The bindings ("Actions.cfg"). The result is the file's load result: 0,
  // or negative when it cannot be read (the bindings then stay as they were).
  HRESULT LoadActions(std::string_view fileName) { return m_Bindings.LoadActions(fileName); }
  void SetAction(std::string_view title, std::string_view keyName, bool flag) {
    m_Bindings.SetAction(title, keyName, flag);
  }
  CNActionBindings& GetBindings() { return m_Bindings; }
  const CNActionBindings& GetBindings() const { return m_Bindings; }

  // While the key-actions flag is clear, keys send no commands (the mouse
  // still does). Set when the object is made.
  bool GetKeyActions() const { return m_Bindings.KeyActions(); }
  void SetKeyActions(bool on) { m_Bindings.SetKeyActions(on); }

  // The devices, for inspection; null before Start and after ReleaseDevices.
  input::IDirectInputDevice8* GetKeyboard() const { return m_pKeyboard; }
  input::IDirectInputDevice8* GetMouse() const { return m_pMouse; }

 private:
  // Device set-up of Start; false at the first failing call.
  bool CreateDevices();
  void UpdateMouse();
  void UpdateKeys();

  input::IDirectInput8* m_pDirectInput = nullptr;
  input::IDirectInputDevice8* m_pKeyboard = nullptr;
  input::IDirectInputDevice8* m_pMouse = nullptr;
  // Mouse buttons 0, 1 and 2 as the previous frame saw them.
  std::array<bool, kMouseButtons> m_bButtonHeld{};
  // The cursor, from the window's top-left corner.
  int32_t m_nMouseX = 0;
  int32_t m_nMouseY = 0;
  // Key bytes by scan code (0x80 while down), this frame's and the last.
  std::array<BYTE, 256> m_KeyState{};
  std::array<BYTE, 256> m_PrevKeyState{};
  CNActionBindings m_Bindings;
};
