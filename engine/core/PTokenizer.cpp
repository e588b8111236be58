/*
 * Walks the trimmed text from a saved position and builds one field per call. Quoted text goes in
 * as it stands, a whole delimiter ends the field, and the field is trimmed at the end. Example:
 * a;"b;c";d with ";" and quotes on gives a, b;c and d.
 */
#include "engine/core/PTokenizer.h"

#include "engine/core/PUtils.h"

CPTokenizer::CPTokenizer(const std::string& text, const std::string& delimiter, bool quotes)
    : text_(text), delimiter_(delimiter), quotes_(quotes) {
  TrimBlanks(text_);
}

bool CPTokenizer::NextToken(std::string& out) {
  out.clear();
  const int32_t size = static_cast<int32_t>(text_.size());
  if (text_.empty() || position_ >= size) return false;

  bool inQuotes = false;
  size_t matched = 0;
  std::string held;
  while (position_ < size) {
    const char c = text_[position_++];
    if (c == '"' && quotes_) {
      if (!inQuotes) {
        inQuotes = true;
      } else if (position_ < size && text_[position_] == '"') {
        out.push_back('"');
        ++position_;
      } else {
        inQuotes = false;
      }
    } else if (inQuotes) {
      out.push_back(c);
    } else if (!delimiter_.empty() && c == delimiter_[matched]) {
      if (++matched == delimiter_.size()) break;
      held.push_back(c);
    } else {
      if (matched > 0) {
        out += held;
        held.clear();
        matched = 0;
      }
      out.push_back(c);
    }
  }
  if (out != " ") TrimBlanks(out);
  return true;
}
