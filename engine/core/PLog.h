// The engine's diagnostic report sink. Every report goes to standard error
// (and nowhere else), so DirectX failures and script errors are seen. The
// system says its texts in Windows-1251; the log writes them in UTF-8.
#pragma once

#include <cstdio>

class CPLogStream {
 public:
  explicit CPLogStream(FILE* out) : out_(out) {}
  virtual ~CPLogStream() = default;
  CPLogStream(const CPLogStream&) = delete;
  CPLogStream& operator=(const CPLogStream&) = delete;

  FILE* Output() const { return out_; }

 private:
  FILE* out_;
};

// The process's one log stream, made on first use; valid until the program ends.
CPLogStream& GetLog();

// A printf-style report. Every caller passes GetLog() and level 0.
void LogPrint(CPLogStream& log, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
