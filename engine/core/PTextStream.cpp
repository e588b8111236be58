/*
 * Reads the buffer line by line from a saved position, dropping comment and blank lines, and
 * strips the brackets from section lines.
 */
#include "engine/core/PTextStream.h"

#include "engine/core/PUtils.h"

// Null data or a size of 0 or less gives an empty stream, so the first ReadLine returns false.
CPTextStream::CPTextStream(const void* data, int32_t size)
    : data_(static_cast<const char*>(data)), size_(data && size > 0 ? size : 0) {}

bool CPTextStream::ReadLine(std::string& out) {
  line_.clear();
  for (;;) {
    line_.clear();
    while (position_ < size_) {
      const char c = data_[position_++];
      if (c == '\0' || c == '\n') break;
      line_.push_back(c);
    }
    if (line_.find("//") != std::string::npos) line_.clear();
    if (line_.find("/*") != std::string::npos) inComment_ = true;
    if (line_.find("*/") != std::string::npos) {
      inComment_ = false;
      line_.clear();
    }
    if (inComment_) line_.clear();
    TrimBlanks(line_);
    if (!line_.empty() || position_ >= size_) break;
  }
  if (line_.size() >= 2 && line_.front() == '[' && line_.back() == ']') {
    line_ = line_.substr(1, line_.size() - 2);
    plainLine_ = 0;
  } else {
    plainLine_ = 1;
  }
  out = line_;
  return !line_.empty();
}
