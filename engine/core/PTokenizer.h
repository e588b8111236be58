// Splits a string into fields at a delimiter string (matched as a whole, for
// example ";" or " = "). With quotes on, a field in double quotes may hold
// the delimiter and two double quotes inside stand for one.
#pragma once

#include <cstdint>
#include <string>

class CPTokenizer {
 public:
  // The text is trimmed of blanks here.
  CPTokenizer(const std::string& text, const std::string& delimiter, bool quotes);
  virtual ~CPTokenizer() = default;

  // The next field, trimmed unless it is exactly one blank; false when the
  // text is used up. Two delimiters in a row give an empty field; a
  // delimiter at the very end gives none after it.
  bool NextToken(std::string& out);

 private:
  std::string text_;
  std::string delimiter_;
  int32_t position_ = 0;
  bool quotes_;
};
