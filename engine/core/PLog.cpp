#include "engine/core/PLog.h"

#include <cstdarg>
#include <string>

#include "platform/win/CodePage.h"

CPLogStream& GetLog() {
  static CPLogStream log(stderr);
  return log;
}

void LogPrint(CPLogStream& log, int level, const char* format, ...) {
  if (!format) return;
  FILE* out = log.Output();
  if (!out) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  // The system's texts are Windows-1251 bytes; a terminal here reads UTF-8.
  // A report that already is UTF-8 (a file name from this file system) is
  // written as it is.
  if (!win::IsUtf8(text)) text = win::Cp1251ToUtf8(text);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}
