// The positional text files of the sky (description, weather, cloud fields
// and cloud sets): read whole from "Data\Clouds\", one value line after the
// other, comments and blank lines dropped. Each line is split at single
// blanks (two blanks in a row make an empty field); its first field is a
// label that is never looked at. Lines and fields past the end read as 0 or
// as an empty name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/gfx/D3DX9Math.h"

namespace sky {

// "Data\Clouds\" + name.
std::string CloudsPath(const std::string& name);

class CPSkyText {
 public:
  // Reads the file; Loaded() is false when it could not be read.
  explicit CPSkyText(const std::string& name);

  bool Loaded() const { return loaded_; }
  size_t LineCount() const { return lines_.size(); }
  // Lines not consumed yet.
  size_t LinesLeft() const { return next_ < lines_.size() ? lines_.size() - next_ : 0; }

  // Moves to the next line; its values are then read in order.
  void NextLine();
  // The next value of the current line, converted the way atof and atoi
  // convert (digits up to the first character that does not belong).
  float Float();
  int Int();
  std::string String();

  // Shorthands: a whole line of one value or of three floats.
  float LineFloat() { return NextLine(), Float(); }
  int LineInt() { return NextLine(), Int(); }
  std::string LineString() { return NextLine(), String(); }
  gfx::D3DXVECTOR3 LineVector();

  // A count read from the file, for records of linesEach lines: below 0
  // gives 0; a count far beyond what the rest of the file could hold (a
  // damaged file) is capped, with a log line, so that a loader never runs
  // away filling empty records.
  int Count(int count, int linesEach, const char* what);

 private:
  std::vector<std::vector<std::string>> lines_;
  size_t next_ = 0;
  const std::vector<std::string>* current_ = nullptr;
  size_t field_ = 0;
  bool loaded_ = false;
  std::string name_;
};

}  // namespace sky
