// The input object's action bindings: which key (or, in the launcher, which
// number) triggers which named action, read from and written to
// "Actions.cfg".
//
// "Actions.cfg" holds one binding per line, fields split at ";" (double
// quotes may enclose a field): action name; title; key; "true" when the key
// field is a number. The key is a name of KeyNameTable, compared exactly.
// The game reads the first three fields; the launcher all four, and writes
// the file back ("%s;%s;%s;%s\r\n").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PProgram.h"
#include "platform/win/WinTypes.h"

struct SPActionBinding {
  uint8_t keyCode = 0;
  // The key's name (in the numbered table: empty; in the action map of a
  // numbered binding: the number's text).
  std::string keyName;
  // In the key tables the action name; in the action map the action's title.
  std::string name;
  bool bound = false;
  // The key field was a number (launcher only).
  bool numbered = false;
};

class CNActionBindings {
 public:
  static constexpr int kKeyCount = 256;
  static constexpr int kNumberedCount = 128;

  // The program decides the reader: the game's takes three fields and keeps
  // the key table it has; the launcher's takes four, starts from an empty
  // key table and keeps the list of action names.
  explicit CNActionBindings(EProgram program = GetProgram());

  // Reads a bindings file. Returns the load result: 0, or a negative code
  // when the file cannot be read (then nothing changes).
  HRESULT LoadActions(std::string_view fileName);

  // Launcher: gives the action with this title the named key; the action
  // that held the key first loses it ("undefined key"). Only the action map
  // changes; `flag` is not used.
  void SetAction(std::string_view title, std::string_view keyName, bool flag);

  // The file text of the bindings: one line per entry of the action names,
  // in their order. An action without an entry in the map gets an empty one.
  std::string FormatActions();
  // Writes FormatActions() whole or not at all. 0, or E_FAIL when the file
  // cannot be written (the old file is left as it was).
  HRESULT SaveActions(std::string_view fileName);

  // Launcher cursor: each float coordinate truncated toward zero.
  void GetMousePosition(int& x, int& y) const;
  void SetMousePosition(float x, float y) {
    mouseX_ = x;
    mouseY_ = y;
  }

  EProgram Program() const { return program_; }
  const SPActionBinding& KeyBinding(int code) const { return keys_[static_cast<size_t>(code & 0xFF)]; }
  const SPActionBinding& NumberedBinding(int number) const {
    return numbered_[static_cast<size_t>(number & 0x7F)];
  }
  CPNameHashMap<SPActionBinding>& ActionMap() { return actions_; }
  const CPNameHashMap<SPActionBinding>& ActionMap() const { return actions_; }
  const std::vector<std::string>& ActionNames() const { return names_; }

  // The key-actions flag (keys send their actions while it is set) and the
  // key-assignment flag of the launcher's scripts.
  bool KeyActions() const { return keyActions_; }
  void SetKeyActions(bool on) { keyActions_ = on; }
  bool AssignKey() const { return assignKey_; }
  void SetAssignKey() { assignKey_ = true; }

 private:
  void ReadLine(std::string_view fileName, const std::string& line);

  EProgram program_;
  float mouseX_ = 0.0f;
  float mouseY_ = 0.0f;
  std::array<SPActionBinding, kKeyCount> keys_;
  std::array<SPActionBinding, kNumberedCount> numbered_;
  CPNameHashMap<SPActionBinding> actions_{100};
  std::vector<std::string> names_;
  bool keyActions_ = true;
  bool assignKey_ = false;
};
