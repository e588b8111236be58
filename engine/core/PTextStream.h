// Hands out the meaningful lines of a text buffer: comments ("//" drops the
// whole line, "/*" ... "*/" a block of lines) and blank lines are skipped,
// blanks are trimmed, and a line that is a name in square brackets is a
// section line (returned without the brackets, IsPlainLine() 0).
#pragma once

#include <cstdint>
#include <string>

class CPTextStream {
 public:
  // The text is not copied and must outlive the stream; it needs no
  // terminator.
  CPTextStream(const void* data, int32_t size);
  virtual ~CPTextStream() = default;

  // The next meaningful line; false when none is left.
  bool ReadLine(std::string& out);

  // 1 when the line read last was an ordinary line, 0 for a section line.
  int IsPlainLine() const { return plainLine_; }

 private:
  const char* data_;
  int32_t size_;
  int32_t position_ = 0;
  std::string line_;
  bool inComment_ = false;
  int plainLine_ = 0;
};
