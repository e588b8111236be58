#include "Input/NActionBindings.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Input/NKeyNames.h"
#include "platform/win/Files.h"

namespace {

// --- Reading the file --------------------------------------------------------
// These three follow the engine's data-file reader, line reader and field
// splitter exactly; they go when those are shared engine code.

// The whole file, read as a loose file in the program's folder.
HRESULT LoadText(std::string_view fileName, std::string& text) {
  text.clear();
  FILE* file = win::OpenFile(fileName, "rb");
  if (file == nullptr) return E_FAIL;
  HRESULT result = E_FAIL;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
      text.resize(static_cast<size_t>(size));
      if (std::fread(text.data(), 1, text.size(), file) == text.size()) result = S_OK;
    }
  }
  std::fclose(file);
  return result;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void TrimBlanks(std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  s = s.substr(begin, end - begin);
}

// The meaningful lines of a text: a line ends at a line feed, a zero byte or
// the end; a line holding "//" is dropped whole, as is every line from one
// holding "/*" to one holding "*/"; blanks go from both ends, empty lines are
// skipped, and "[name]" gives "name".
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool ReadLine(std::string& out) {
    std::string line;
    do {
      line.clear();
      while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '\n' || c == '\0') break;
        line += c;
      }
      if (line.find("//") != std::string::npos) line.clear();
      if (line.find("/*") != std::string::npos) inComment_ = true;
      if (line.find("*/") != std::string::npos) {
        inComment_ = false;
        line.clear();
      }
      if (inComment_) line.clear();
      TrimBlanks(line);
    } while (line.empty() && pos_ < text_.size());
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') line = line.substr(1, line.size() - 2);
    out = line;
    return !line.empty();
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool inComment_ = false;
};

// Splits a text at a delimiter; a field in double quotes may hold the
// delimiter, and "" inside quotes stands for one quote. Fields are trimmed.
class FieldSplitter {
 public:
  FieldSplitter(std::string text, std::string delimiter)
      : text_(std::move(text)), delimiter_(std::move(delimiter)) {
    TrimBlanks(text_);
  }

  bool NextToken(std::string& out) {
    out.clear();
    if (text_.empty() || pos_ >= text_.size()) return false;
    bool inQuotes = false;
    size_t matched = 0;
    std::string held;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        if (!inQuotes) {
          inQuotes = true;
        } else if (pos_ < text_.size() && text_[pos_] == '"') {
          out += '"';
          ++pos_;
        } else {
          inQuotes = false;
        }
      } else if (inQuotes) {
        out += c;
      } else if (c == delimiter_[matched]) {
        if (++matched == delimiter_.size()) break;
        held += c;
      } else {
        if (matched > 0) {
          out += held;
          held.clear();
          matched = 0;
        }
        out += c;
      }
    }
    if (out != " ") TrimBlanks(out);
    return true;
  }

 private:
  std::string text_;
  std::string delimiter_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------

// A signed decimal number as the C runtime reads one (leading blanks and a
// sign, digits up to the first other character, 0 without digits), kept to
// its low byte.
uint8_t NumberLowByte(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\v' || text[i] == '\f')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<uint8_t>(value & 0xFF);
}

// A field as written back, so that it reads back the same. Fields that hold
// the delimiter or a quote, or are a single blank (which would go with the
// line's blanks), are quoted. A quoted field can also hold "//", "/*" or
// "*/", which would make the line reader drop lines: such a pair is split by
// writing its second character outside the quotes.
std::string WriteField(const std::string& field) {
  const bool plain = field != " " && field.find_first_of(";\"") == std::string::npos &&
                     field.find("//") == std::string::npos && field.find("/*") == std::string::npos &&
                     field.find("*/") == std::string::npos;
  if (plain) return field;
  std::string out = "\"";
  char previous = 0;
  for (char c : field) {
    if ((previous == '/' && (c == '/' || c == '*')) || (previous == '*' && c == '/')) {
      out += '"';
      out += c;
      out += '"';
    } else if (c == '"') {
      out += "\"\"";
    } else {
      out += c;
    }
    previous = c;
  }
  out += '"';
  return out;
}

int Truncate(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void Log(const char* format, const std::string& a, const std::string& b, const std::string& c) {
  std::fprintf(stderr, format, a.c_str(), b.c_str(), c.c_str());
}

}  // namespace

CNActionBindings::CNActionBindings(EProgram program) : program_(program) {}

HRESULT CNActionBindings::LoadActions(std::string_view fileName) {
  std::string text;
  const HRESULT result = LoadText(fileName, text);
  if (FAILED(result)) {
    std::fprintf(stderr, "Input: cannot read the key bindings \"%.*s\"; the bindings stay as they were\n",
                 static_cast<int>(fileName.size()), fileName.data());
    return result;
  }
  if (program_ == EProgram::Launcher) {
    keys_.fill(SPActionBinding());
    names_.clear();
  }
  actions_.Clear();
  LineReader reader(text);
  std::string line;
  while (reader.ReadLine(line)) ReadLine(fileName, line);
  return result;
}

void CNActionBindings::ReadLine(std::string_view fileName, const std::string& line) {
  FieldSplitter fields(line, ";");
  std::string action, title, key, numberedText;
  fields.NextToken(action);
  fields.NextToken(title);
  fields.NextToken(key);
  const std::string file(fileName);

  if (program_ == EProgram::Launcher) {
    fields.NextToken(numberedText);
    if (numberedText == "true") {
      const uint8_t code = NumberLowByte(key);
      if (code < kNumberedCount) {
        numbered_[code] = {code, std::string(), action, true, true};
      } else {
        Log("Input: %s: \"%s\": key number %s is not below 128; no numbered binding is made\n", file, line,
            std::to_string(code));
      }
      actions_[action] = {code, key, title, true, true};
      names_.push_back(action);
      return;
    }
  }

  const int code = FindKeyCode(key);
  if (code >= 0) {
    keys_[static_cast<size_t>(code)] = {static_cast<uint8_t>(code), key, action, true, false};
  } else {
    Log("Input: %s: \"%s\": no key is named \"%s\"; the action gets no key\n", file, line, key);
  }
  // An action whose key is unknown stays listed (with no key, code 0), so
  // that writing the bindings back keeps its line.
  actions_[action] = {static_cast<uint8_t>(code >= 0 ? code : 0), key, title, true, false};
  if (program_ == EProgram::Launcher) names_.push_back(action);
}

void CNActionBindings::SetAction(std::string_view title, std::string_view keyName, bool /*flag*/) {
  for (auto& [action, binding] : actions_) {
    if (binding.keyName == keyName) {
      binding = {0, std::string(KeyNameTable[0]), binding.name, true, false};
      break;
    }
  }
  for (auto& [action, binding] : actions_) {
    if (binding.name == title) {
      const int code = FindKeyCode(keyName);
      if (code >= 0) {
        binding.keyName = std::string(keyName);
        binding.keyCode = static_cast<uint8_t>(code);
      }
      break;
    }
  }
}

std::string CNActionBindings::FormatActions() {
  std::string text;
  for (const std::string& action : names_) {
    const SPActionBinding& b = actions_[action];
    const std::string key = b.numbered ? std::to_string(b.keyCode) : b.keyName;
    text += WriteField(action) + ";" + WriteField(b.name) + ";" + WriteField(key) + ";" +
            (b.numbered ? "true" : "false") + "\r\n";
  }
  return text;
}

HRESULT CNActionBindings::SaveActions(std::string_view fileName) {
  if (win::WriteFileAtomic(fileName, FormatActions())) return S_OK;
  std::fprintf(stderr, "Input: cannot write the key bindings \"%.*s\"; the old file stays\n",
               static_cast<int>(fileName.size()), fileName.data());
  return E_FAIL;
}

void CNActionBindings::GetMousePosition(int& x, int& y) const {
  x = Truncate(mouseX_);
  y = Truncate(mouseY_);
}
