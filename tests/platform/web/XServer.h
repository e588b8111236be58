// A private X server for the tests that need a display: Xvfb, started once
// per test program on a free display number and stopped when it ends. The
// tests never use the developer's own display, and they fail (not skip) when
// Xvfb cannot start: tools/install-deps.sh installs it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

class XServer {
 public:
  // The display name (":N") once the server runs, or empty with Problem() set.
  static const std::string& Display() { return Get().display_; }
  static const std::string& Problem() { return Get().problem_; }

 private:
  static XServer& Get() {
    static XServer server;
    return server;
  }

  XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      problem_ = "no pipe for Xvfb";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1024x768x24", "-nolisten",  "tcp",      nullptr};
    // The server ends with this process, however it ends, so the display is
    // still there for everything that runs until the very end.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp("Xvfb", const_cast<char**>(argv));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      problem_ = "cannot start a process for Xvfb";
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
      char buffer[32];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      problem_ = "Xvfb did not start (is it installed? tools/install-deps.sh installs it)";
      return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    // No accessibility bus here; without this GTK keeps asking for one.
    setenv("NO_AT_BRIDGE", "1", 1);
  }

  std::string display_;
  std::string problem_;
};

}  // namespace testsupport
