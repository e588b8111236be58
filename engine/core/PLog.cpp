#include "engine/core/PLog.h"

#include <cstdarg>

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
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}
