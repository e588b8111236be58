// Files as the Windows programs saw them: data names with "\" or "/" and any
// letter case, relative to the program's folder (the current directory).
//
// Every open of a data path goes through this resolver. Each component is
// matched case-insensitively against the real folder listing; listings are
// cached and re-read when a folder changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The real path of an existing file or folder, or nothing.
std::optional<std::filesystem::path> ResolveExisting(std::string_view name);

// The real path to create or overwrite a file at: existing folders and an
// existing file are matched case-insensitively, a missing last component
// keeps the spelling given. Nothing when a folder on the way is missing.
std::optional<std::filesystem::path> ResolveForWrite(std::string_view name);

// fopen through the resolver. The modes are C's ("rb", "wb", "r", "w", "rt",
// "wt", "a", "r+b", ...); text and binary modes behave alike.
FILE* OpenFile(std::string_view name, const char* mode);

bool FileExists(std::string_view name);
bool DirectoryExists(std::string_view name);

// Creates a folder (and the folders above it) below the program folder.
bool CreateDirectories(std::string_view name);

// Writes a whole file or nothing: the bytes go to a temporary file in the
// same folder, which then replaces the old file.
bool WriteFileAtomic(std::string_view name, const void* data, size_t size);
bool WriteFileAtomic(std::string_view name, std::string_view text);

// Forgets the cached folder listings (after files were made behind the
// resolver's back, or when the current directory changes).
void ClearPathCache();

// Directory enumeration in the shape of FindFirstFile/FindNextFile.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

struct WIN32_FIND_DATA {
  uint32_t dwFileAttributes = 0;
  uint64_t nFileSize = 0;
  std::string cFileName;
};

struct FindState;
using FindHandle = FindState*;

// Pattern: a folder and a file pattern with "*" and "?", for example
// "data\*.*" ("*.*" matches every name). Entries come in name order, "."
// and ".." first as on Windows. Returns nullptr when nothing matches or the
// folder does not exist.
FindHandle FindFirstFile(std::string_view pattern, WIN32_FIND_DATA* data);
bool FindNextFile(FindHandle handle, WIN32_FIND_DATA* data);
void FindClose(FindHandle handle);

// Case-insensitive wildcard match of one name ("*", "?"); "*.*" matches all.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Makes the folder holding the running program the current directory, so
// data is found wherever the program was started from.
bool ChangeToProgramFolder();

}  // namespace win
