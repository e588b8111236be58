/*
 * Makes a unique folder under the system's temp directory, makes it the current directory, and on
 * destruction moves back and deletes it with all it holds. The win path cache is cleared at both
 * changes, so no lookup made from the other directory is reused. Write, Read and Exists resolve
 * names against the folder's own path; a missing file reads as an empty string.
 */
#include "tests/support/TempFolder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/win/Files.h"

namespace fs = std::filesystem;

namespace testsupport {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zrv-test-XXXXXX").string();
  // mkdtemp fills in the trailing X's of the pattern in place, so `pattern` ends up as the made
  // folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = fs::current_path();
  fs::current_path(path_);
  win::ClearPathCache();
}

TempFolder::~TempFolder() {
  // The error_code overloads keep the destructor from throwing if moving back or removing fails.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
  win::ClearPathCache();
}

void TempFolder::Write(std::string_view relative, std::string_view bytes) const {
  fs::path full = path_ / fs::path(std::string(relative));
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::Write(std::string_view relative, const std::vector<unsigned char>& bytes) const {
  Write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempFolder::Read(std::string_view relative) const {
  std::ifstream in(path_ / fs::path(std::string(relative)), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempFolder::Exists(std::string_view relative) const {
  return fs::exists(path_ / fs::path(std::string(relative)));
}

}  // namespace testsupport
