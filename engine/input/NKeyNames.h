// The names of the keyboard's keys by DirectInput scan code, as "Actions.cfg"
// writes them. Codes 0x00 to 0xD3 have an entry ("undefined key" where the
// keyboard has no such key); codes from 0xD4 up have none.
#pragma once

#include <string_view>

constexpr int kKeyNameCount = 212;

extern const std::string_view KeyNameTable[kKeyNameCount];

// The scan code of a key name: the first entry of the table equal to it,
// case and length included ("undefined key" gives 0). -1 when no entry is.
int FindKeyCode(std::string_view name);

// The name of a scan code; empty for codes without an entry.
std::string_view GetKeyName(int code);
