// Windows-1251 to Unicode and UTF-8, and the UTF-8 test the log relies on.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/CodePage.h"

namespace {

TEST(CodePage, Windows1251BytesAreTheirUnicodeCharacters) {
  struct Case {
    uint8_t byte;
    uint32_t character;
  } cases[] = {{0x41, 0x41},     {0x7F, 0x7F},     {0x80, 0x0402}, {0x88, 0x20AC}, {0x98, 0xFFFD},
               {0xA0, 0x00A0},   {0xA8, 0x0401},   {0xB8, 0x0451}, {0xB9, 0x2116}, {0xBF, 0x0457},
               {0xC0, 0x0410},   {0xDF, 0x042F},   {0xE0, 0x0430}, {0xFF, 0x044F}};
  // Each byte of the table is converted alone, and the byte is printed as a number when it fails.
  for (const Case& c : cases) EXPECT_EQ(win::Cp1251ToUnicode(c.byte), c.character) << int(c.byte);
}

TEST(CodePage, EveryByteBecomesWellFormedUtf8) {
  std::string all;
  // Byte 0 is left out, so the string holds bytes 1 to 255 in order, and its first 127 characters
  // are exactly the ASCII bytes 1 to 127.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = win::Cp1251ToUtf8(all);
  EXPECT_TRUE(win::IsUtf8(utf8));
  // Only the prefix can be compared position by position, because the ASCII bytes come first and
  // map one to one.
  EXPECT_EQ(utf8.substr(0, 127), all.substr(0, 127));  // ASCII stays
  EXPECT_EQ(win::Cp1251ToUtf8("\xCC\xE8\xF0"), "\xD0\x9C\xD0\xB8\xD1\x80");  // Мир
}

// Well-formed sequences of one to four bytes pass; truncated, overlong, surrogate, out-of-range
// and stray bytes fail.
TEST(CodePage, Utf8IsRecognised) {
  struct Case {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {"\xD0\x9C\xD0\xB8\xD1\x80", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xCC\xE8\xF0", false},          // Windows-1251
      {"\xD0", false},                  // cut short
      {"\xC0\x80", false},              // overlong
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // beyond U+10FFFF
      {"\x80", false},                  // a lone continuation byte
      {"\xFF", false},
  };
  // The raw text is streamed on failure.
  for (const Case& c : cases) EXPECT_EQ(win::IsUtf8(c.text), c.utf8) << c.text;
}

TEST(CodePage, LettersAndDigitsOfTheCodePage) {
  struct Case {
    uint8_t byte;
    bool alphanumeric;
  };
  // The bytes are held as uint8_t so the high ones can be written as plain numbers; ASCII letters
  // and digits count, while space, underscore and caret do not.
  const Case cases[] = {{'a', true},  {'Z', true},  {'5', true},   {' ', false},  {'_', false}, {'^', false},
                        {0xC0, true}, {0xFF, true}, {0xA8, true},  {0xB8, true},  {0x80, true}, {0xB5, true},
                        {0x98, false}, {0xB9, false}, {0xAB, false}, {0xA0, false}, {0x96, false}};
  for (const Case& c : cases) EXPECT_EQ(win::IsCharAlphaNumericA(c.byte), c.alphanumeric) << int(c.byte);
}

}  // namespace
