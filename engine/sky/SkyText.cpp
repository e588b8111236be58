#include "engine/sky/SkyText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"

namespace sky {

std::string CloudsPath(const std::string& name) {
  return "Data\\Clouds\\" + name;
}

CPSkyText::CPSkyText(const std::string& name) : name_(name) {
  CPDataFile file(CloudsPath(name));
  if (FAILED(file.Load())) return;
  loaded_ = true;
  CPTextStream stream(file.GetData(), file.GetSize());
  std::string line;
  while (stream.ReadLine(line)) {
    std::vector<std::string> fields;
    CPTokenizer tokens(line, " ", true);
    std::string field;
    bool label = true;
    while (tokens.NextToken(field)) {
      if (label) {
        label = false;
        continue;
      }
      fields.push_back(field);
    }
    lines_.push_back(std::move(fields));
  }
}

void CPSkyText::NextLine() {
  current_ = next_ < lines_.size() ? &lines_[next_] : nullptr;
  ++next_;
  field_ = 0;
}

std::string CPSkyText::String() {
  if (!current_ || field_ >= current_->size()) return {};
  return (*current_)[field_++];
}

float CPSkyText::Float() {
  // Decimal numbers only: atof's hexadecimal, "inf" and "nan" forms read as
  // 0 like any other text, and so does a number beyond the float range.
  const std::string text = String();
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  if (at >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) return 0.0f;
  if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) return 0.0f;
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return 0.0f;
  return static_cast<float>(value);
}

int CPSkyText::Int() {
  // strtol saturates where atoi would overflow.
  const long value = std::strtol(String().c_str(), nullptr, 10);
  if (value > 0x7FFFFFFFL) return 0x7FFFFFFF;
  if (value < -0x7FFFFFFFL - 1) return -0x7FFFFFFF - 1;
  return static_cast<int>(value);
}

gfx::D3DXVECTOR3 CPSkyText::LineVector() {
  NextLine();
  const float x = Float();
  const float y = Float();
  const float z = Float();
  return gfx::D3DXVECTOR3(x, y, z);
}

}  // namespace sky

namespace sky {

int CPSkyText::Count(int count, int linesEach, const char* what) {
  if (count <= 0) return 0;
  // Missing lines read as zeros, so a short file still gives its records;
  // only a margin of that kind is allowed.
  constexpr int kSpareRecords = 64;
  const size_t limit = LinesLeft() / static_cast<size_t>(linesEach > 0 ? linesEach : 1) + kSpareRecords;
  if (static_cast<size_t>(count) > limit) {
    LogPrint(GetLog(), 0, "Sky file %s: %d %s announced, far more than the file holds; reading %d\n",
             name_.c_str(), count, what, static_cast<int>(limit));
    return static_cast<int>(limit);
  }
  return count;
}

}  // namespace sky
