/*
 * Wraps one platform find handle: First restarts the search, closing any earlier handle, and both
 * First and Next copy the found entry's name into name_.
 */
#include "engine/files/PFileFinder.h"

CPFileFinder::CPFileFinder(const std::string& pattern) : pattern_(pattern) {}

CPFileFinder::~CPFileFinder() {
  if (handle_) win::FindClose(handle_);
}

HRESULT CPFileFinder::First() {
  if (handle_) {
    win::FindClose(handle_);
    handle_ = nullptr;
  }
  handle_ = win::FindFirstFile(pattern_, &findData_);
  if (!handle_) return E_FAIL;
  name_ = findData_.cFileName;
  return S_OK;
}

bool CPFileFinder::Next() {
  if (!handle_ || !win::FindNextFile(handle_, &findData_)) return false;
  name_ = findData_.cFileName;
  return true;
}
