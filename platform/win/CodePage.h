// Windows-1251, the system's own character set, and UTF-8, the terminal's:
// the conversion the log makes where it writes, and the font's byte table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

// The Unicode character of a Windows-1251 byte; the one unassigned byte,
// 0x98, gives the replacement character U+FFFD.
uint32_t Cp1251ToUnicode(uint8_t byte);

// Windows-1251 text as UTF-8; ASCII stays as it is.
std::string Cp1251ToUtf8(std::string_view text);

// Whether the Windows-1251 byte is a letter or a digit: the ASCII letters
// and digits, the Cyrillic letters of the code page (also those of its upper
// half, such as 0xA8 and 0xB8) and the micro sign.
bool IsCharAlphaNumericA(uint8_t byte);

// Whether the text is well-formed UTF-8 (shortest forms, no surrogates,
// nothing above U+10FFFF). ASCII text is.
bool IsUtf8(std::string_view text);

}  // namespace win
