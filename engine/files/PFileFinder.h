// Directory enumeration: walks the entries that match a pattern such as
// "data\*.*", one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/WinTypes.h"

class CPFileFinder {
 public:
  explicit CPFileFinder(const std::string& pattern);
  virtual ~CPFileFinder();  // closes the search
  CPFileFinder(const CPFileFinder&) = delete;
  CPFileFinder& operator=(const CPFileFinder&) = delete;

  // The first entry; E_FAIL when nothing matches or the folder is missing.
  HRESULT First();
  // The next entry; false when there is none left.
  bool Next();

  const std::string& GetName() const { return name_; }
  uint32_t GetAttributes() const { return findData_.dwFileAttributes; }
  const win::WIN32_FIND_DATA& GetFindData() const { return findData_; }

 private:
  std::string pattern_;
  win::FindHandle handle_ = nullptr;
  win::WIN32_FIND_DATA findData_;
  std::string name_;
};
