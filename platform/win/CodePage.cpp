/*
 * Maps single Windows-1251 bytes to Unicode: the table covers 0x80 to 0xBF, and bytes from 0xC0 up
 * are computed directly. The UTF-8 conversion and the letter test build on that mapping, while the
 * UTF-8 check stands apart and decodes each sequence to judge its value.
 */
#include "platform/win/CodePage.h"

namespace win {
namespace {

// Bytes 0x80 to 0xBF; 0xC0 to 0xFF are the Cyrillic capitals and small
// letters U+0410 to U+044F in order.
constexpr uint16_t kCp1251[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Writes one to three bytes; Cp1251ToUnicode never gives more than 0xFFFD, so no four-byte form is
// needed. Example: 0x0410 gives 0xD0 0x90.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

uint32_t Cp1251ToUnicode(uint8_t byte) {
  if (byte < 0x80) return byte;
  // Example: byte 0xC5 gives 0x0410 + 5 = 0x0415.
  if (byte >= 0xC0) return 0x0410u + (byte - 0xC0u);
  return kCp1251[byte - 0x80];
}

bool IsCharAlphaNumericA(uint8_t byte) {
  if (byte < 0x80)
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  const uint32_t c = Cp1251ToUnicode(byte);
  // Byte 0x98, which maps to U+FFFD, fails this test.
  return (c >= 0x0400 && c <= 0x04FF) || c == 0x00B5;
}

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, Cp1251ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const uint8_t lead = *p++;
    if (lead < 0x80) continue;
    int more;
    uint32_t c;
    // Leads 0xC0 and 0xC1 are rejected because they could only start overlong forms, and leads
    // from 0xF5 up are rejected too.
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, c = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (end - p < more) return false;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      c = c << 6 | (*p & 0x3Fu);
    }
    // Example: F4 90 80 80 decodes to 0x110000, above the limit; E0 80 80 decodes to 0, an
    // overlong form.
    if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
  }
  return true;
}

}  // namespace win
