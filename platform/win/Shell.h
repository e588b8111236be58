// The shell: what ShellExecute did for the programs. Two uses:
//
//  - open an address ("http://...") in the user's browser, or a document
//    (an existing data file that is not a program) in its usual program,
//    through GIO's default handler for the address;
//  - start a program that lives beside ours.
//
// Windows program names map to our programs by dropping the ".exe": the rest
// is a path in the program folder (the current directory), matched case
// insensitively like every data path. "game.exe" starts `game`,
// "Options.exe" starts `Options` (or `options`). The program is started
// directly with posix_spawn, never through a command interpreter, so no
// character of a name can become a command.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/Window.h"

namespace win {

// ShellExecute's result: above 32 when it worked, else one of these.
constexpr intptr_t SE_ERR_FNF = 2;           // no such program or file
constexpr intptr_t SE_ERR_ACCESSDENIED = 5;  // found, but it may not be run
constexpr intptr_t SE_ERR_NOASSOC = 31;      // nothing handles the address
constexpr intptr_t SE_OK = 33;

// The classic call. `verb` must be "open" (or null); `owner` and `show` are
// accepted and not needed here. `parameters` and `directory` must be empty:
// nothing in this system passes either, and a non-empty one is refused with
// a log line rather than half understood. Failures are logged.
intptr_t ShellExecute(void* owner, const char* verb, const char* file, const char* parameters,
                      const char* directory, int show);

// True when `file` is an address with a scheme ("http:", "mailto:", ...)
// rather than a path. A drive letter ("C:") is not a scheme.
bool IsAddress(std::string_view file);

// Opens an address with the user's default handler for its scheme.
intptr_t OpenAddress(std::string_view address);

// Starts the program that a Windows program name stands for (see above),
// with no arguments, in the current directory. It runs on its own: nothing
// waits for it. `processId`, when given, receives its process id.
intptr_t StartProgram(std::string_view name, int* processId = nullptr);

}  // namespace win
