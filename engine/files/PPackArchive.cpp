/*
 * Reads pack archives. ReadArchiveDirectoryBlock checks the header and returns the unscrambled
 * directory block. WalkArchiveDirectory turns that block into file records with full paths, and
 * ReadArchiveDirectory filters those records into a map of lower-cased keys and absolute offsets.
 * ReadArchiveEntry reopens the archive by name for each entry, so no file stays open between
 * calls. MountPackArchives fills g_PackArchives from the data folder, and OpenGameArchive fills
 * g_GameArchive and g_GameArchiveDataStart from the single game archive.
 */
#include "engine/files/PPackArchive.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PFileFinder.h"
#include "engine/files/PScramble.h"
#include "platform/win/Files.h"

// MountPackArchives appends to this list and then sorts it; it never clears it.
std::vector<SPPackArchive> g_PackArchives;
CPArchiveMap g_GameArchive(100);
int32_t g_GameArchiveDataStart = 0;

namespace {

// Closes the FILE when the scope ends, so every early return in the readers below also closes the
// archive.
class FileCloser {
 public:
  explicit FileCloser(FILE* f) : f_(f) {}
  ~FileCloser() {
    if (f_) std::fclose(f_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  FILE* f_;
};

// Assembles four bytes as little-endian whatever the host's byte order; the bytes 01 00 00 00 give
// 1.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(LoadU32(p));
}

// False when fewer than four bytes remain; *value is then left untouched.
bool ReadU32(FILE* f, uint32_t* value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, f) != 4) return false;
  *value = LoadU32(bytes);
  return true;
}

// The length of an open file, or -1.
int64_t FileLength(FILE* f) {
  // Seeks to the end for the length and back to offset 0, so the header is read next; fseeko and
  // ftello work in off_t rather than long.
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t length = ftello(f);
  if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) return -1;
  return length;
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

HRESULT WalkArchiveDirectory(const uint8_t* directory, size_t size, const ArchiveFileVisitor& visit) {
  // Iterative depth-first walk: each frame counts the records still to read
  // at one folder level and remembers the path length to return to.
  struct Level {
    int64_t remaining;
    size_t prefixLength;
  };
  // The first frame stands for the single root record, with an empty prefix: a root folder "Data"
  // holding a file "a.txt" yields the path "Data\a.txt".
  std::vector<Level> levels{{1, 0}};
  std::string path;
  size_t pos = 0;
  while (!levels.empty()) {
    // A reference into levels; it is not used after the push_back below, which may reallocate.
    Level& level = levels.back();
    if (level.remaining <= 0) {
      path.resize(level.prefixLength);
      levels.pop_back();
      continue;
    }
    --level.remaining;
    // Trimming back to the frame's prefix drops the previous sibling's name before this record's
    // name is appended.
    path.resize(level.prefixLength);

    if (size - pos < 4) return E_FAIL;
    const uint32_t nameLength = LoadU32(directory + pos);
    pos += 4;
    // Written as subtractions from the bytes left, so a huge name length cannot overflow pos; the
    // 12 bytes are the offset, size and child-count fields.
    if (size - pos < nameLength || size - pos - nameLength < 12) return E_FAIL;
    path.append(reinterpret_cast<const char*>(directory + pos), nameLength);
    pos += nameLength;
    const int32_t offset = LoadI32(directory + pos);
    const int32_t fileSize = LoadI32(directory + pos + 4);
    const int32_t children = LoadI32(directory + pos + 8);
    pos += 12;

    // A negative offset marks a folder: it only adds the separator for its children and is never
    // passed to visit, and its size field is ignored.
    if (offset < 0) {
      path.push_back('\\');
      // Every child record takes at least 16 bytes, so the walk ends within
      // the block whatever the count claims.
      if (children > 0) levels.push_back({children, path.size()});
    } else if (visit) {
      visit(path, offset, fileSize);
    }
  }
  return S_OK;
}

EArchiveStatus ReadArchiveDirectoryBlock(std::string_view name, std::vector<uint8_t>& directory,
                                         int32_t* dataStart, int64_t* fileLength) {
  const std::string archive(name);
  FILE* f = win::OpenFile(name, "rb");
  if (!f) return EArchiveStatus::Missing;
  FileCloser closer(f);

  const int64_t length = FileLength(f);
  uint32_t magic = 0, directorySize = 0;
  // A failed length query or fewer than four bytes counts as damaged, not missing.
  if (length < 0 || !ReadU32(f, &magic)) {
    LogPrint(GetLog(), 0, "Archive %s: cannot read its header\n", archive.c_str());
    return EArchiveStatus::Damaged;
  }
  if (magic != kPackArchiveMagic) {
    LogPrint(GetLog(), 0, "Archive %s: not a pack archive (magic 0x%08X)\n", archive.c_str(), magic);
    return EArchiveStatus::BadMagic;
  }
  // The directory must fit in the file after the 8-byte header, and 8 + N must stay within int32,
  // so the data start stored below cannot overflow.
  if (!ReadU32(f, &directorySize) || 8 + static_cast<int64_t>(directorySize) > length ||
      8 + static_cast<int64_t>(directorySize) > INT32_MAX) {
    LogPrint(GetLog(), 0, "Archive %s: truncated (directory of %u bytes in a file of %lld)\n",
             archive.c_str(), directorySize, static_cast<long long>(length));
    return EArchiveStatus::Damaged;
  }
  directory.assign(directorySize, 0);
  if (directorySize > 0 && std::fread(directory.data(), 1, directorySize, f) != directorySize) {
    LogPrint(GetLog(), 0, "Archive %s: cannot read its directory\n", archive.c_str());
    return EArchiveStatus::Damaged;
  }
  // The whole block is unscrambled at once, key positions counted from its first byte.
  UnscrambleBuffer(directory);
  // Directory offsets are relative to this point, just past the header and the directory.
  if (dataStart) *dataStart = static_cast<int32_t>(directorySize + 8);
  if (fileLength) *fileLength = length;
  return EArchiveStatus::Ok;
}

EArchiveStatus ReadArchiveDirectory(std::string_view name, CPArchiveMap& map, int32_t* dataStart) {
  const std::string archive(name);
  std::vector<uint8_t> directory;
  int32_t start = 0;
  int64_t length = 0;
  const EArchiveStatus status = ReadArchiveDirectoryBlock(name, directory, &start, &length);
  if (status != EArchiveStatus::Ok) return status;

  // Entries gather in a separate map, so a failed walk leaves the caller's map untouched.
  CPArchiveMap found(100);
  size_t skipped = 0;
  const HRESULT hr = WalkArchiveDirectory(
      directory.data(), directory.size(), [&](const std::string& path, int32_t offset, int32_t size) {
        const int64_t absolute = static_cast<int64_t>(start) + offset;
        // Example: data start 108, offset 20, size 50 give absolute 128, kept only if 178 does not
        // exceed the file length; a failing entry is counted and skipped, not fatal.
        if (size < 0 || absolute + size > length || absolute > INT32_MAX || path.size() > kMaxArchiveKey) {
          ++skipped;
          return;
        }
        std::string key = path;
        ToLower(key);
        // Keys that differ only in case collide after lowering; the later record in walk order
        // overwrites the earlier.
        found[key] = {static_cast<int32_t>(absolute), size};
      });
  if (FAILED(hr)) {
    LogPrint(GetLog(), 0, "Archive %s: damaged directory (a record runs past its end)\n", archive.c_str());
    return EArchiveStatus::Damaged;
  }
  if (skipped > 0) {
    LogPrint(GetLog(), 0,
             "Archive %s: %zu damaged entries passed over (data outside the file or an over-long name)\n",
             archive.c_str(), skipped);
  }
  map = std::move(found);
  if (dataStart) *dataStart = start;
  return EArchiveStatus::Ok;
}

HRESULT ReadArchiveEntry(std::string_view archiveName, const SPArchiveEntry& entry, std::vector<uint8_t>& out,
                         bool* opened) {
  if (opened) *opened = false;
  out.clear();
  FILE* f = win::OpenFile(archiveName, "rb");
  if (!f) return E_FAIL;
  FileCloser closer(f);
  if (opened) *opened = true;
  // Nothing is read when the entry is invalid or the seek fails, yet *opened still reports that
  // the archive opened.
  if (entry.offset < 0 || entry.size < 0 || fseeko(f, entry.offset, SEEK_SET) != 0) return E_FAIL;
  // The size was checked against the archive's length when it was mounted.
  out.resize(static_cast<size_t>(entry.size));
  // fread is skipped for an empty entry, which then counts as a full read.
  const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  // Each entry is unscrambled as its own block, key position 0 at its first byte.
  UnscrambleBuffer(out);
  if (got != out.size()) {
    LogPrint(GetLog(), 0, "Archive %.*s: short read (%zu of %d bytes at %d)\n",
             static_cast<int>(archiveName.size()), archiveName.data(), got, entry.size, entry.offset);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT MountPackArchives() {
  CPFileFinder finder("data\\*.*");
  // A missing or empty data folder is not an error: nothing is mounted and S_OK comes back.
  if (FAILED(finder.First())) return S_OK;

  HRESULT result = S_OK;
  do {
    if (finder.GetAttributes() & win::FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string& name = finder.GetName();
    // Names too short to split are not archives.
    if (name.size() < 4 || name.compare(0, 4, "game") != 0 || !EndsWith(name, "dat")) continue;

    SPPackArchive archive;
    archive.entries.reserve(100);
    // The number is the text between "game" and the last four characters: "game12.dat" gives "12"
    // and so 12; "game.dat" gives 0.
    archive.number = name.size() > 8 ? ParseInt(name.substr(4, name.size() - 8)) : 0;
    archive.path = "Data\\" + name;
    // Pushed before its directory is read, so an archive that fails stays in the list with an
    // empty map.
    g_PackArchives.push_back(std::move(archive));
    SPPackArchive& mounted = g_PackArchives.back();

    const EArchiveStatus status = ReadArchiveDirectory(mounted.path, mounted.entries);
    if (status != EArchiveStatus::Ok) {
      if (status == EArchiveStatus::Missing)
        LogPrint(GetLog(), 0, "Archive %s: cannot open it\n", mounted.path.c_str());
      // One failed archive makes the result E_FAIL, but the loop goes on with the rest.
      result = E_FAIL;
    }
  } while (finder.Next());

  std::stable_sort(g_PackArchives.begin(), g_PackArchives.end(),
                   [](const SPPackArchive& a, const SPPackArchive& b) { return a.number > b.number; });
  return result;
}

HRESULT OpenGameArchive() {
  int32_t start = 0;
  CPArchiveMap map(100);
  switch (ReadArchiveDirectory(kGameArchiveName, map, &start)) {
    case EArchiveStatus::Ok:
      g_GameArchive = std::move(map);
      g_GameArchiveDataStart = start;
      return S_OK;
    case EArchiveStatus::Missing:
      LogPrint(GetLog(), 0, "Archive %s not found: reading loose files only\n", kGameArchiveName);
      return E_FAIL;
    case EArchiveStatus::BadMagic:
      return E_FAIL;  // the map stays as it was
    case EArchiveStatus::Damaged:
      g_GameArchive.clear();  // nothing of a damaged directory is kept
      return E_FAIL;
  }
  // Reached only for a status value outside the four named ones.
  return E_FAIL;
}
