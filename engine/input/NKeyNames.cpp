#include "engine/input/NKeyNames.h"

const std::string_view KeyNameTable[kKeyNameCount] = {
    "undefined key",  // 0x00
    "Esc",            // 0x01
    "1",              // 0x02
    "2",              // 0x03
    "3",              // 0x04
    "4",              // 0x05
    "5",              // 0x06
    "6",              // 0x07
    "7",              // 0x08
    "8",              // 0x09
    "9",              // 0x0A
    "0",              // 0x0B
    "-",              // 0x0C
    "=",              // 0x0D
    "Backspace",      // 0x0E
    "Tab",            // 0x0F
    "Q",              // 0x10
    "W",              // 0x11
    "E",              // 0x12
    "R",              // 0x13
    "T",              // 0x14
    "Y",              // 0x15
    "U",              // 0x16
    "I",              // 0x17
    "O",              // 0x18
    "P",              // 0x19
    "[",              // 0x1A
    "]",              // 0x1B
    "Enter",          // 0x1C
    "LCtrl",          // 0x1D
    "A",              // 0x1E
    "S",              // 0x1F
    "D",              // 0x20
    "F",              // 0x21
    "G",              // 0x22
    "H",              // 0x23
    "J",              // 0x24
    "K",              // 0x25
    "L",              // 0x26
    ";",              // 0x27
    "'",              // 0x28
    "`",              // 0x29
    "LShift",         // 0x2A
    "\\",             // 0x2B
    "Z",              // 0x2C
    "X",              // 0x2D
    "C",              // 0x2E
    "V",              // 0x2F
    "B",              // 0x30
    "N",              // 0x31
    "M",              // 0x32
    ",",              // 0x33
    ".",              // 0x34
    "/",              // 0x35
    "RShift",         // 0x36
    "*",              // 0x37
    "LAlt",           // 0x38
    "Space",          // 0x39
    "CapsLock",       // 0x3A
    "F1",             // 0x3B
    "F2",             // 0x3C
    "F3",             // 0x3D
    "F4",             // 0x3E
    "F5",             // 0x3F
    "F6",             // 0x40
    "F7",             // 0x41
    "F8",             // 0x42
    "F9",             // 0x43
    "F10",            // 0x44
    "NumLock",        // 0x45
    "ScrollLock",     // 0x46
    "NumPad 7",       // 0x47
    "NumPad 8",       // 0x48
    "NumPad 9",       // 0x49
    "NumPad -",       // 0x4A
    "NumPad 4",       // 0x4B
    "NumPad 5",       // 0x4C
    "NumPad 6",       // 0x4D
    "NumPad +",       // 0x4E
    "NumPad 1",       // 0x4F
    "NumPad 2",       // 0x50
    "NumPad 3",       // 0x51
    "NumPad 0",       // 0x52
    "NumPad .",       // 0x53
    "undefined key",  // 0x54
    "undefined key",  // 0x55
    "undefined key",  // 0x56
    "F11",            // 0x57
    "F12",            // 0x58
    "undefined key",  // 0x59
    "undefined key",  // 0x5A
    "undefined key",  // 0x5B
    "undefined key",  // 0x5C
    "undefined key",  // 0x5D
    "undefined key",  // 0x5E
    "undefined key",  // 0x5F
    "undefined key",  // 0x60
    "undefined key",  // 0x61
    "undefined key",  // 0x62
    "undefined key",  // 0x63
    "F13",            // 0x64
    "F14",            // 0x65
    "F15",            // 0x66
    "undefined key",  // 0x67
    "undefined key",  // 0x68
    "undefined key",  // 0x69
    "undefined key",  // 0x6A
    "undefined key",  // 0x6B
    "undefined key",  // 0x6C
    "undefined key",  // 0x6D
    "undefined key",  // 0x6E
    "undefined key",  // 0x6F
    "Kana",           // 0x70
    "undefined key",  // 0x71
    "undefined key",  // 0x72
    "undefined key",  // 0x73
    "undefined key",  // 0x74
    "undefined key",  // 0x75
    "undefined key",  // 0x76
    "undefined key",  // 0x77
    "undefined key",  // 0x78
    "Convert",        // 0x79
    "undefined key",  // 0x7A
    "NoConvert",      // 0x7B
    "undefined key",  // 0x7C
    "Yen",            // 0x7D
    "undefined key",  // 0x7E
    "undefined key",  // 0x7F
    "undefined key",  // 0x80
    "undefined key",  // 0x81
    "undefined key",  // 0x82
    "undefined key",  // 0x83
    "undefined key",  // 0x84
    "undefined key",  // 0x85
    "undefined key",  // 0x86
    "undefined key",  // 0x87
    "undefined key",  // 0x88
    "undefined key",  // 0x89
    "undefined key",  // 0x8A
    "undefined key",  // 0x8B
    "undefined key",  // 0x8C
    "Numpad =",       // 0x8D
    "undefined key",  // 0x8E
    "undefined key",  // 0x8F
    "CircumFlex",     // 0x90
    "@",              // 0x91
    ":",              // 0x92
    "_",              // 0x93
    "Kanji",          // 0x94
    "Stop",           // 0x95
    "Ax",             // 0x96
    "Unlabeled",      // 0x97
    "undefined key",  // 0x98
    "undefined key",  // 0x99
    "undefined key",  // 0x9A
    "undefined key",  // 0x9B
    "NumPad Enter",   // 0x9C
    "RCtrl",          // 0x9D
    "undefined key",  // 0x9E
    "undefined key",  // 0x9F
    "undefined key",  // 0xA0
    "undefined key",  // 0xA1
    "undefined key",  // 0xA2
    "undefined key",  // 0xA3
    "undefined key",  // 0xA4
    "undefined key",  // 0xA5
    "undefined key",  // 0xA6
    "undefined key",  // 0xA7
    "undefined key",  // 0xA8
    "undefined key",  // 0xA9
    "undefined key",  // 0xAA
    "undefined key",  // 0xAB
    "undefined key",  // 0xAC
    "undefined key",  // 0xAD
    "undefined key",  // 0xAE
    "undefined key",  // 0xAF
    "undefined key",  // 0xB0
    "undefined key",  // 0xB1
    "undefined key",  // 0xB2
    "Numpad ,",       // 0xB3
    "undefined key",  // 0xB4
    "Numpad /",       // 0xB5
    "undefined key",  // 0xB6
    "SysRq",          // 0xB7
    "RAlt",           // 0xB8
    "undefined key",  // 0xB9
    "undefined key",  // 0xBA
    "undefined key",  // 0xBB
    "undefined key",  // 0xBC
    "undefined key",  // 0xBD
    "undefined key",  // 0xBE
    "undefined key",  // 0xBF
    "undefined key",  // 0xC0
    "undefined key",  // 0xC1
    "undefined key",  // 0xC2
    "undefined key",  // 0xC3
    "undefined key",  // 0xC4
    "Pause",          // 0xC5
    "undefined key",  // 0xC6
    "Home",           // 0xC7
    "Up",             // 0xC8
    "PgUp",           // 0xC9
    "undefined key",  // 0xCA
    "Left",           // 0xCB
    "undefined key",  // 0xCC
    "Right",          // 0xCD
    "undefined key",  // 0xCE
    "End",            // 0xCF
    "Down",           // 0xD0
    "PgDn",           // 0xD1
    "Ins",            // 0xD2
    "Del",            // 0xD3
};

int FindKeyCode(std::string_view name) {
  for (int code = 0; code < kKeyNameCount; ++code)
    if (KeyNameTable[code] == name) return code;
  return -1;
}

std::string_view GetKeyName(int code) {
  if (code < 0 || code >= kKeyNameCount) return {};
  return KeyNameTable[code];
}
