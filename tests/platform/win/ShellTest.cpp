// The shell: addresses go to the user's default handler (here a fake one that
// records what it was given), ".exe" names start our programs directly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/Files.h"
#include "platform/win/Shell.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Checks win::ShellExecute, win::StartProgram and win::IsAddress on a Unix system. SetUpTestSuite
// builds one temporary handler folder holding a recorder script, a desktop entry and a
// mimeapps.list, then points the XDG variables at it, so GIO routes web addresses and documents to
// the recorder. The recorder appends each argument it gets as one line of opened.txt. Names ending
// in .exe are instead matched to extensionless executables in the per-test folder_, which
// PlaceProgram fills with scripts that log their argument count and working folder to ran.txt. A
// return value above 32 means success; 32 or less is a failure code.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Overwrites any existing file and sets mode 0755, so the kernel runs the script through its #!
// line. Parent directories are created first because placed names such as tools/Pack include a
// subfolder.
void WriteExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), 0755);
}

// Waits (up to ten seconds) until the file holds `expected` lines.
std::string WaitForLines(const fs::path& path, int expected) {
  std::string text;
  // Polls 200 times at 50 ms. A file not yet written reads as empty and counts zero lines. If the
  // count is never reached, the last text is returned anyway, so the failing expectation shows
  // what did arrive.
  for (int i = 0; i < 200; ++i) {
    text = ReadAll(path);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    if (lines >= expected) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return text;
}

// Blocks until the child ends. Returns its exit status, or -1 if waitpid fails or the child did
// not exit normally, for example when a signal ended it.
int WaitForExit(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stand-in for the user's browser: a desktop entry that GIO takes as the
// default for web addresses and documents, running a script that writes its
// argument to a file. GIO reads these settings once per process, so the
// whole suite shares one set.
class ShellTest : public testing::Test {
 protected:
  // mkdtemp replaces the six X's in place, which is why the string's own buffer is passed. The
  // resulting folder lives until TearDownTestSuite removes it and frees handlers_.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "zrv-shell-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    handlers_ = new fs::path(pattern);
    const fs::path& root = *handlers_;
    // The recorder appends its first argument and a newline to opened.txt, so each hand-off adds
    // exactly one line; printf '%s' keeps the argument from being read as a format.
    WriteExecutable(root / "record-address",
                    "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "opened.txt").string() + "'\n");
    fs::create_directories(root / "share/applications");
    // The Exec line's %u hands the recorder a single address or file. The MimeType list covers
    // both web schemes and the document types the tests open.
    std::ofstream(root / "share/applications/zrv-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << (root / "record-address").string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;text/plain;"
           "application/octet-stream;\nNoDisplay=true\n";
    fs::create_directories(root / "config");
    // Names the recorder as the default for each of those types, not just a candidate.
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=zrv-test-browser.desktop\n"
           "x-scheme-handler/https=zrv-test-browser.desktop\ntext/html=zrv-test-browser.desktop\n"
           "text/plain=zrv-test-browser.desktop\napplication/octet-stream=zrv-test-browser.desktop\n";
    // Both the user and the system variants point only at the temporary root, so no handler
    // installed on the machine can be chosen over the recorder.
    setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
  }
  // The error_code overload keeps a failed removal from throwing during teardown.
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*handlers_, ec);
    delete handlers_;
    handlers_ = nullptr;
  }
  // Each test starts with no opened.txt, so WaitForLines(Opened(), 1) sees only this test's
  // hand-off.
  void SetUp() override { fs::remove(Opened()); }

  static fs::path Opened() { return *handlers_ / "opened.txt"; }

  // A program that records its arguments and the folder it ran in.
  void PlaceProgram(const std::string& name) {
    // The script logs $#, its argument count, and its working folder. The tests expect "ran 0
    // <folder_>", meaning it was started with no arguments and in the program's own folder.
    WriteExecutable(folder_.Path() / name,
                    "#!/bin/sh\necho \"ran $# $(pwd)\" >> '" + (folder_.Path() / "ran.txt").string() + "'\n");
    // Called after each placement, since one test places several programs in turn and each must be
    // found by the next lookup.
    win::ClearPathCache();
  }

  // Shared by every test of the suite; it is null outside the span from SetUpTestSuite to
  // TearDownTestSuite.
  static fs::path* handlers_;
  // Per-test folder. Relative names the tests pass, such as data\help\index.html or game.exe,
  // resolve into it.
  testsupport::TempFolder folder_;
};

fs::path* ShellTest::handlers_ = nullptr;

// The address carries &, $(...), ; and quotes. The recorder must receive it byte for byte as its
// one argument, and the $(...) part must not produce a file in the program folder.
TEST_F(ShellTest, AddressOpensInTheDefaultHandlerAsOneArgument) {
  // Characters a command interpreter would act on reach the handler as they are.
  const std::string address = "http://www.zorvane.example/stats/zorvane.html?a=1&b=$(touch%20pwned);c='x'";
  EXPECT_GT(win::ShellExecute(nullptr, "open", address.c_str(), "", "", win::SW_SHOWNORMAL), 32);
  EXPECT_EQ(WaitForLines(Opened(), 1), address + "\n");
  EXPECT_FALSE(fs::exists(folder_.Path() / "pwned"));
}

// The asked name uses backslashes and lower case while the file was written as
// Data/Help/Index.html, yet the recorder must get the real file's full path.
TEST_F(ShellTest, DocumentOpensInItsProgram) {
  folder_.Write("Data/Help/Index.html", "<html></html>");
  EXPECT_GT(win::ShellExecute(nullptr, "open", "data\\help\\index.html", "", "", win::SW_SHOWNORMAL), 32);
  // GIO hands a local file to its program by path.
  EXPECT_EQ(WaitForLines(Opened(), 1), (folder_.Path() / "Data/Help/Index.html").string() + "\n");
}

// Each case places a script under one spelling and asks for it under another. The .exe is dropped,
// case may differ either way, and Tools\pack.exe finds tools/Pack. StartProgram reports the pid,
// so the test waits for the exit before reading ran.txt.
TEST_F(ShellTest, ExeNamesStartTheProgramWithTheSameNameInTheProgramFolder) {
  struct Case {
    const char* placed;
    const char* asked;
  };
  for (const Case& c : {Case{"game", "game.exe"}, Case{"Options", "Options.exe"},
                        Case{"options", "OPTIONS.EXE"}, Case{"tools/Pack", "Tools\\pack.exe"}}) {
    SCOPED_TRACE(c.asked);
    // Cleared for each case, so the check sees one line from this case's program alone.
    fs::remove(folder_.Path() / "ran.txt");
    PlaceProgram(c.placed);
    int pid = 0;
    ASSERT_GT(win::StartProgram(c.asked, &pid), 32);
    EXPECT_EQ(WaitForExit(pid), 0);
    EXPECT_EQ(ReadAll(folder_.Path() / "ran.txt"), "ran 0 " + folder_.Path().string() + "\n");
  }
}

// ShellExecute hands back no pid, so the test polls ran.txt instead of waiting on the child.
TEST_F(ShellTest, ShellExecuteStartsGameExe) {
  PlaceProgram("game");
  EXPECT_GT(win::ShellExecute(nullptr, "open", "game.exe", "", "", win::SW_SHOWNORMAL), 32);
  EXPECT_EQ(WaitForLines(folder_.Path() / "ran.txt", 1), "ran 0 " + folder_.Path().string() + "\n");
}

// Each name mixes a program name with characters a shell would treat as separators, substitutions
// or pipes. None matches a placed file, so each must fail with 32 or less rather than run
// anything.
TEST_F(ShellTest, ANameIsNeverACommand) {
  PlaceProgram("game");
  for (const char* name :
       {"game.exe; touch pwned", "game; touch pwned.exe", "$(touch pwned).exe", "`touch pwned`.exe",
        "game && touch pwned.exe", "|touch pwned.exe", "game\ntouch pwned.exe"}) {
    SCOPED_TRACE(name);
    EXPECT_LE(win::ShellExecute(nullptr, "open", name, "", "", win::SW_SHOWNORMAL), 32);
  }
  // A program whose name holds such characters is simply that program.
  PlaceProgram("odd; touch pwned");
  int pid = 0;
  // With a program of that exact name in place, the same string starts it as one program. ran.txt
  // gets its single line and no extra file appears.
  ASSERT_GT(win::StartProgram("odd; touch pwned.exe", &pid), 32);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_FALSE(fs::exists(folder_.Path() / "pwned"));
  EXPECT_EQ(ReadAll(folder_.Path() / "ran.txt"), "ran 0 " + folder_.Path().string() + "\n");
}

// Each failure must return its code and write a line containing "Shell: " to standard error. The
// file plain exists but lacks the execute bit, so plain.exe is denied rather than missing. A print
// verb, parameters for a program and an address with a space have no association, and empty names
// are not found.
TEST_F(ShellTest, FailuresAreReportedNotRaised) {
  folder_.Write("notes.exe", "not a program");
  folder_.Write("plain", "#!/bin/sh\n");  // not executable
  struct Case {
    const char* verb;
    const char* file;
    const char* parameters;
    intptr_t expected;
  };
  for (const Case& c :
       {Case{"open", "Options.exe", "", win::SE_ERR_FNF},
        Case{"open", "plain.exe", "", win::SE_ERR_ACCESSDENIED}, Case{"open", ".exe", "", win::SE_ERR_FNF},
        Case{"open", "Data\\missing.html", "", win::SE_ERR_FNF},
        Case{"print", "http://www.zorvane.example/", "", win::SE_ERR_NOASSOC},
        Case{"open", "game.exe", "-window", win::SE_ERR_NOASSOC},
        Case{"open", "http://bad address.example/", "", win::SE_ERR_NOASSOC},
        Case{"open", "", "", win::SE_ERR_FNF}}) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(win::ShellExecute(nullptr, c.verb, c.file, c.parameters, "", win::SW_SHOWNORMAL), c.expected);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Shell: "), std::string::npos);
  }
  // Null pointers for every string give the same not-found code as an empty name.
  EXPECT_EQ(win::ShellExecute(nullptr, "open", nullptr, nullptr, nullptr, 0), win::SE_ERR_FNF);
}

// The cases require an address to begin with a letter, continue with letters, digits or +, and
// then have a colon. A drive such as C:, a backslash before the colon, a leading digit or an empty
// string each make it not an address.
TEST(ShellAddress, SchemesAreAddressesDrivesAndPathsAreNot) {
  EXPECT_TRUE(win::IsAddress("http://www.zorvane.example/"));
  EXPECT_TRUE(win::IsAddress("mailto:someone@zorvane.example"));
  EXPECT_TRUE(win::IsAddress("svn+ssh://host.example/x"));
  EXPECT_FALSE(win::IsAddress("C:\\Games\\game.exe"));
  EXPECT_FALSE(win::IsAddress("game.exe"));
  EXPECT_FALSE(win::IsAddress("Data\\a:b.html"));
  EXPECT_FALSE(win::IsAddress("1http://x"));
  EXPECT_FALSE(win::IsAddress(""));
}

}  // namespace
