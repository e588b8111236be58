#include "engine/input/NActionBindings.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/input/NKeyNames.h"
#include "platform/win/Files.h"

namespace {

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
  LogPrint(GetLog(), 0, format, a.c_str(), b.c_str(), c.c_str());
}

}  // namespace

CNActionBindings::CNActionBindings(EProgram program) : program_(program) {}

HRESULT CNActionBindings::LoadActions(std::string_view fileName) {
  CPDataFile file{std::string(fileName), false};
  const HRESULT result = file.Load();
  if (FAILED(result)) {
    LogPrint(GetLog(), 0, "Input: cannot read the key bindings \"%.*s\"; the bindings stay as they were\n",
             static_cast<int>(fileName.size()), fileName.data());
    return result;
  }
  if (program_ == EProgram::Launcher) {
    keys_.fill(SPActionBinding());
    names_.clear();
  }
  actions_.Clear();
  CPTextStream reader(file.GetData(), file.GetSize());
  std::string line;
  while (reader.ReadLine(line)) ReadLine(fileName, line);
  return result;
}

void CNActionBindings::ReadLine(std::string_view fileName, const std::string& line) {
  CPTokenizer fields(line, ";", true);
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
  LogPrint(GetLog(), 0, "Input: cannot write the key bindings \"%.*s\"; the old file stays\n",
               static_cast<int>(fileName.size()), fileName.data());
  return E_FAIL;
}

void CNActionBindings::GetMousePosition(int& x, int& y) const {
  x = Truncate(mouseX_);
  y = Truncate(mouseY_);
}
