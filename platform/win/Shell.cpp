/*
 * Carries out ShellExecute's "open" with GIO and posix_spawn. ShellExecute refuses other verbs,
 * parameters and folders, then sorts the name in a fixed order. A name with a scheme goes to
 * OpenAddress, one ending in ".exe" goes to StartProgram, and anything else goes to OpenDocument,
 * which resolves the data path, turns it into a file URI and hands that to OpenAddress. Every
 * failure prints one line to stderr and returns an SE_ERR code; success returns SE_OK.
 */
#include "platform/win/Shell.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win/Files.h"

extern char** environ;

namespace win {
namespace {

bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Compares the last four characters with ".exe", folding only ASCII capitals: "GAME.EXE" matches.
// ".exe" on its own also matches and leaves StartProgram an empty stem, which it refuses.
bool EndsWithExe(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  static constexpr char kExe[] = ".exe";
  for (size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExe[i]) return false;
  }
  return true;
}

// Caps what a log line quotes of a caller's text at 512 bytes.
std::string Printable(std::string_view text) {
  return std::string(text.substr(0, 512));
}

intptr_t OpenDocument(std::string_view name) {
  auto path = ResolveExisting(name);
  std::error_code ec;
  // The error_code overloads report errors without throwing. A folder fails this check and counts
  // as a missing file.
  if (!path || !std::filesystem::is_regular_file(*path, ec)) {
    std::fprintf(stderr, "Shell: cannot open \"%s\": no such file\n", Printable(name).c_str());
    return SE_ERR_FNF;
  }
  // g_filename_to_uri needs an absolute path. If making it absolute fails, the resolved path is
  // tried as it is.
  std::filesystem::path absolute = std::filesystem::absolute(*path, ec);
  if (ec) absolute = *path;
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (!uri) {
    std::fprintf(stderr, "Shell: cannot open \"%s\": %s\n", Printable(name).c_str(), error->message);
    g_error_free(error);
    return SE_ERR_FNF;
  }
  // The document's file URI goes through the same checks and default handler as any address.
  intptr_t result = OpenAddress(uri);
  g_free(uri);
  return result;
}

}  // namespace

bool IsAddress(std::string_view file) {
  size_t colon = file.find(':');
  if (colon == std::string_view::npos || colon < 2 || !IsAlpha(file[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = file[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

intptr_t OpenAddress(std::string_view address) {
  std::string uri(address);
  bool plain = true;  // no blanks or control characters, which no address holds
  // Refuses any byte up to the space and DEL. Bytes above 0x7f pass because the test is made on
  // the unsigned value.
  for (char c : uri) plain = plain && static_cast<unsigned char>(c) > ' ' && c != 0x7f;
  if (!plain || !g_uri_is_valid(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    std::fprintf(stderr, "Shell: \"%s\" is not a valid address\n", Printable(address).c_str());
    return SE_ERR_NOASSOC;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::fprintf(stderr, "Shell: cannot open \"%s\": %s\n", Printable(address).c_str(),
                 error ? error->message : "no program handles it");
    if (error) g_error_free(error);
    return SE_ERR_NOASSOC;
  }
  return SE_OK;
}

intptr_t StartProgram(std::string_view name, int* processId) {
  // "game.exe" gives the stem "game". A name without ".exe" is used as given.
  std::string_view stem = EndsWithExe(name) ? name.substr(0, name.size() - 4) : name;
  // An embedded NUL would cut the name short once it becomes a C string.
  if (stem.empty() || stem.find('\0') != std::string_view::npos) {
    std::fprintf(stderr, "Shell: cannot start \"%s\": not a program name\n", Printable(name).c_str());
    return SE_ERR_FNF;
  }
  auto path = ResolveExisting(stem);
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted, and a folder is refused.
  if (!path || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "Shell: cannot start \"%s\": no program \"%s\" in %s\n", Printable(name).c_str(),
                 Printable(stem).c_str(), std::filesystem::current_path().c_str());
    return SE_ERR_FNF;
  }
  // access checks the execute permission for the real user.
  if (access(path->c_str(), X_OK) != 0) {
    std::fprintf(stderr, "Shell: cannot start \"%s\": %s may not be run\n", Printable(name).c_str(),
                 path->c_str());
    return SE_ERR_ACCESSDENIED;
  }
  std::error_code ec;
  std::string program = std::filesystem::absolute(*path, ec).string();
  if (ec) program = path->string();

  // The new program starts clean: its own session, no blocked signals, every
  // signal handled the default way, whatever this process has set up.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  // argv[0] is the program's absolute path, with no other arguments.
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  // The path is given in full, so PATH is not searched, and the child inherits this process's
  // environment.
  int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "Shell: cannot start %s: %s\n", program.c_str(), std::strerror(rc));
    // posix_spawn returns the error number itself. Permission and format errors count as access
    // denied; any other error counts as a missing file.
    return (rc == EACCES || rc == EPERM || rc == ENOEXEC) ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
  }
  if (processId) *processId = static_cast<int>(pid);
  return SE_OK;
}

intptr_t ShellExecute(void* /*owner*/, const char* verb, const char* file, const char* parameters,
                      const char* directory, int /*show*/) {
  if (!file || !*file) {
    std::fprintf(stderr, "Shell: nothing to open\n");
    return SE_ERR_FNF;
  }
  // A null verb is taken as "open".
  if (verb && std::strcmp(verb, "open") != 0) {
    std::fprintf(stderr, "Shell: cannot \"%s\" \"%s\": only \"open\" is known\n", verb, file);
    return SE_ERR_NOASSOC;
  }
  if ((parameters && *parameters) || (directory && *directory)) {
    std::fprintf(stderr, "Shell: cannot open \"%s\" with parameters or a folder of its own\n", file);
    return SE_ERR_NOASSOC;
  }
  std::string_view name(file);
  if (IsAddress(name)) return OpenAddress(name);
  if (EndsWithExe(name)) return StartProgram(name);
  return OpenDocument(name);
}

}  // namespace win
