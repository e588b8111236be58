// Pack archives: a whole "Data" tree in one file with a scrambled directory
// and scrambled file contents.
//
//   offset 0      magic 0xAF1627C4 (u32, little-endian)
//   offset 4      directory size N (u32)
//   offset 8      directory, N bytes, scrambled as one block
//   offset 8 + N  file data; each file scrambled as one block of its own
//
// The directory is one root record; a folder's children follow it directly,
// depth first. Record: name length (u32), name bytes, offset (i32, negative
// for a folder, else relative to the file data), size (i32), child count
// (i32, used for folders only). A file's key is its full path joined with
// "\" and lower-cased; the root folder's name is part of every key.
//
// The launcher mounts every "data\game*dat" archive (MountPackArchives); the
// game opens its one archive, "zrv.dat" (OpenGameArchive). CPDataFile looks
// names up in them when there is no loose file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/WinTypes.h"

inline constexpr uint32_t kPackArchiveMagic = 0xAF1627C4u;

// Longest key an archive entry may have; longer ones are passed over (no
// data name of the system comes near it).
inline constexpr size_t kMaxArchiveKey = 259;

// Where one file's bytes lie in the archive file.
struct SPArchiveEntry {
  int32_t offset = 0;  // absolute, from the start of the archive file
  int32_t size = 0;
};

// Lower-cased path -> entry.
using CPArchiveMap = std::unordered_map<std::string, SPArchiveEntry>;

// One mounted archive of the launcher.
struct SPPackArchive {
  CPArchiveMap entries;
  int32_t number = 0;  // the number in the file name; higher numbers are searched first
  std::string path;    // "Data\" + file name
};

// The launcher's mounted archives in lookup order.
extern std::vector<SPPackArchive> g_PackArchives;

// Mounts every file of "data\" whose name begins with "game" and ends with
// "dat", then orders them by number, highest first (equal numbers keep the
// folder's order). E_FAIL when any archive could not be opened or read; the
// others stay mounted.
HRESULT MountPackArchives();

// The game's single archive, "zrv.dat" in the current folder.
extern CPArchiveMap g_GameArchive;
extern int32_t g_GameArchiveDataStart;
inline constexpr const char* kGameArchiveName = "zrv.dat";

// Reads the directory of "zrv.dat" into g_GameArchive. On failure the map
// is left as it was (a missing file) or empty (a damaged directory).
HRESULT OpenGameArchive();

// A file record met by the directory walk: its path as stored (folders
// joined with "\"), and its offset (relative to the file data) and size.
using ArchiveFileVisitor = std::function<void(const std::string& path, int32_t offset, int32_t size)>;

// Walks a plain (unscrambled) directory block from its root record. Fails
// on a record that runs past the end of the block; bytes after the root
// record's tree are ignored.
HRESULT WalkArchiveDirectory(const uint8_t* directory, size_t size, const ArchiveFileVisitor& visit);

enum class EArchiveStatus { Ok, Missing, BadMagic, Damaged };

// Reads an archive file's directory into a map of lower-cased keys and
// absolute entries. Entries whose bytes lie outside the file, or with
// negative sizes or over-long keys, are passed over with a log line. On
// failure (no such file, bad magic, damaged directory, each but the first
// with a log line) the map is not touched.
EArchiveStatus ReadArchiveDirectory(std::string_view name, CPArchiveMap& map, int32_t* dataStart = nullptr);

// Reads an archive file's header and its directory block, unscrambled, and
// the file's length. The same failures and log lines as above.
EArchiveStatus ReadArchiveDirectoryBlock(std::string_view name, std::vector<uint8_t>& directory,
                                         int32_t* dataStart, int64_t* fileLength);

// Reads one entry whole from an archive file and unscrambles it. E_FAIL when
// the archive does not open or the bytes cannot all be read; after a short
// read the buffer keeps the entry's size, zeros following what was read.
HRESULT ReadArchiveEntry(std::string_view archiveName, const SPArchiveEntry& entry, std::vector<uint8_t>& out,
                         bool* opened = nullptr);
