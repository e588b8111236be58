/*
 * Lets Windows-style names, with either slash and any ASCII letter case, find files on a
 * case-sensitive file system. Each name is split into components, and each component is looked up
 * in a cached listing of its folder, keyed by the folder path as Join builds it. Lookups rescan a
 * folder only when its modification time has changed, and the writing functions drop their
 * folder's listing so the next lookup sees new names. Find handles hold a snapshot of one folder's
 * matches.
 */
#include "platform/win/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace win {
namespace {

// Only ASCII letters fold; bytes from 0x80 up stay as they are, so non-ASCII names must match
// exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// One cached folder listing: lower-cased name -> real names with that spelling.
struct Listing {
  timespec mtime{};
  // Each vector is sorted, so when "README" and "readme" both exist, the choice between them does
  // not depend on listing order.
  std::unordered_map<std::string, std::vector<std::string>> byLower;
};

// A function-local static, built on first use and shared by every lookup; entries are removed only
// by Scan, Forget, CreateDirectories and ClearPathCache.
std::map<std::string, Listing>& Cache() {
  static std::map<std::string, Listing> cache;
  return cache;
}

// Fails for a missing path and for a path that is not a folder.
bool ReadMtime(const std::string& dir, timespec* out) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *out = st.st_mtim;
  return true;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Without forceFresh, any cached listing is returned even if the folder has since changed. With
// forceFresh, the folder is reread only when its modification time differs. A folder that has
// vanished loses its entry.
const Listing* Scan(const std::string& dir, bool forceFresh) {
  timespec now{};
  if (!ReadMtime(dir, &now)) {
    Cache().erase(dir);
    return nullptr;
  }
  auto it = Cache().find(dir);
  if (it != Cache().end() && !(forceFresh && !SameTime(it->second.mtime, now))) {
    return &it->second;
  }
  Listing listing;
  listing.mtime = now;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    listing.byLower[LowerAscii(name)].push_back(std::move(name));
  }
  for (auto& [lower, names] : listing.byLower) std::sort(names.begin(), names.end());
  // Pointers into a std::map stay valid until their entry is erased, so callers may hold the
  // result across further scans of other folders.
  auto& slot = Cache()[dir];
  slot = std::move(listing);
  return &slot;
}

// The real spelling of one component in a folder, preferring an exact match.
std::optional<std::string> FindComponent(const std::string& dir, const std::string& component) {
  // The cached pass runs first; the second pass rescans only if the folder changed, so a file
  // created after caching is still found.
  for (bool fresh : {false, true}) {
    const Listing* listing = Scan(dir, fresh);
    if (!listing) return std::nullopt;
    auto it = listing->byLower.find(LowerAscii(component));
    if (it != listing->byLower.end()) {
      const auto& names = it->second;
      if (std::find(names.begin(), names.end(), component) != names.end()) return component;
      // With no exact match, the smallest spelling in byte order wins: for "Data" among {"DATA",
      // "data"} this is "DATA".
      return names.front();
    }
  }
  return std::nullopt;
}

struct SplitName {
  bool absolute = false;
  std::vector<std::string> parts;
};

// Both separators split the name, and empty components are dropped. Example: "\\Save//slot1.dat"
// is absolute with the parts {"Save", "slot1.dat"}.
SplitName Split(std::string_view name) {
  SplitName out;
  out.absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) out.parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.parts.push_back(std::move(current));
  return out;
}

// Relative paths carry no "./" prefix: Join(".", "a") is "a" and Join("/", "a") is "/a". Forget
// relies on this to find the same cache key.
std::string Join(const std::string& dir, const std::string& part) {
  if (dir == ".") return part;
  if (dir == "/") return "/" + part;
  return dir + "/" + part;
}

// Resolves the first `count` components; returns the real path they name.
std::optional<std::string> ResolveFolders(const SplitName& split, size_t count) {
  std::string dir = split.absolute ? "/" : ".";
  for (size_t i = 0; i < count; ++i) {
    const std::string& part = split.parts[i];
    // "." and ".." are kept as written rather than looked up, since a folder listing does not hold
    // them.
    if (part == "." || part == "..") {
      dir = Join(dir, part);
      continue;
    }
    auto real = FindComponent(dir, part);
    if (!real) return std::nullopt;
    dir = Join(dir, *real);
  }
  return dir;
}

// The parent of a bare "a" is empty, which maps to ".", the key Scan used for that folder.
void Forget(const fs::path& path) {
  std::string dir = path.parent_path().string();
  if (dir.empty()) dir = ".";
  Cache().erase(dir);
}

// Example: "rt" becomes "r"; fopen here has no text mode to pass "t" to.
std::string StripTextFlag(const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') m.push_back(*p);
  return m;
}

}  // namespace

std::optional<fs::path> ResolveExisting(std::string_view name) {
  SplitName split = Split(name);
  // An empty name, or one made only of separators, names the current folder (".") or the root
  // ("/").
  if (split.parts.empty()) return split.absolute ? std::optional<fs::path>("/") : fs::path(".");
  auto dir = ResolveFolders(split, split.parts.size());
  if (!dir) return std::nullopt;
  return fs::path(*dir);
}

std::optional<fs::path> ResolveForWrite(std::string_view name) {
  SplitName split = Split(name);
  if (split.parts.empty()) return std::nullopt;
  auto dir = ResolveFolders(split, split.parts.size() - 1);
  if (!dir) return std::nullopt;
  const std::string& last = split.parts.back();
  auto existing = FindComponent(*dir, last);
  // An existing file of another case is reused, so writing "SAVE.DAT" replaces "save.dat" instead
  // of adding a second file.
  return fs::path(Join(*dir, existing ? *existing : last));
}

FILE* OpenFile(std::string_view name, const char* mode) {
  if (!mode) return nullptr;
  const std::string m = StripTextFlag(mode);
  // Only "w" and "a" modes may name a file that does not exist yet; "r+" goes through the
  // existing-path lookup.
  const bool creates = !m.empty() && (m[0] == 'w' || m[0] == 'a');
  if (creates) {
    auto path = ResolveForWrite(name);
    if (!path) return nullptr;
    FILE* f = std::fopen(path->c_str(), m.c_str());
    // The file may be new, so its folder's listing is dropped.
    if (f) Forget(*path);
    return f;
  }
  auto path = ResolveExisting(name);
  if (!path) return nullptr;
  // A folder is no file, as on Windows (fopen here would open it).
  std::error_code ec;
  if (fs::is_directory(*path, ec)) return nullptr;
  FILE* f = std::fopen(path->c_str(), m.c_str());
  if (!f) {
    // The cached spelling may be stale: look again once.
    ClearPathCache();
    path = ResolveExisting(name);
    if (path) f = std::fopen(path->c_str(), m.c_str());
  }
  return f;
}

bool FileExists(std::string_view name) {
  auto path = ResolveExisting(name);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

bool DirectoryExists(std::string_view name) {
  auto path = ResolveExisting(name);
  std::error_code ec;
  return path && fs::is_directory(*path, ec);
}

bool CreateDirectories(std::string_view name) {
  SplitName split = Split(name);
  std::string dir = split.absolute ? "/" : ".";
  for (const std::string& part : split.parts) {
    auto real = (part == "." || part == "..") ? std::optional<std::string>(part)
                                               : FindComponent(dir, part);
    std::string next = Join(dir, real ? *real : part);
    if (!real) {
      std::error_code ec;
      // An error is left to the check below, after the parent's listing is dropped, since a folder
      // may have appeared either way.
      fs::create_directory(next, ec);
      Cache().erase(dir);
      if (ec) return false;
    }
    dir = next;
  }
  std::error_code ec;
  return fs::is_directory(dir, ec);
}

bool WriteFileAtomic(std::string_view name, const void* data, size_t size) {
  auto target = ResolveForWrite(name);
  if (!target) return false;
  fs::path temp = *target;
  // Adding the process id gives each process its own temporary file next to the target.
  temp += ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Each call runs before "&& ok" is tested, so fflush, fsync and fclose all happen even after a
  // failed write.
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) {
    // The rename replaces the target in one step, so readers see either the old or the new
    // contents.
    fs::rename(temp, *target, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(temp, ec);
  // Runs on success and failure alike, since the target or the temporary file may have changed the
  // folder.
  Forget(*target);
  return ok;
}

bool WriteFileAtomic(std::string_view name, std::string_view text) {
  return WriteFileAtomic(name, text.data(), text.size());
}

void ClearPathCache() { Cache().clear(); }

// Letters compare without regard to ASCII case. Example for "*.dat" and "a.dat": the star first
// matches nothing, '.' fails against 'a', so the star takes 'a' and ".dat" then matches the rest.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // Iterative glob with backtracking over the last "*".
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "name." patterns: a trailing ".*" also matches names without a dot.
  if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
  return p == pattern.size();
}

// The matches found by FindFirstFile, and the index of the next one FindNextFile returns.
struct FindState {
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

// Only the last component is a pattern; the folders before it are resolved as in ResolveExisting.
// The returned handle owns its state until FindClose.
FindHandle FindFirstFile(std::string_view pattern, WIN32_FIND_DATA* data) {
  SplitName split = Split(pattern);
  if (split.parts.empty() || !data) return nullptr;
  const std::string filePattern = split.parts.back();
  auto dir = ResolveFolders(split, split.parts.size() - 1);
  if (!dir) return nullptr;

  auto state = std::make_unique<FindState>();
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(*dir, ec)) names.push_back(entry.path().filename().string());
  if (ec) return nullptr;
  // Sorted by lower-cased name, with ties broken by byte order, so equal spellings keep a fixed
  // order.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) {
              const std::string la = LowerAscii(a), lb = LowerAscii(b);
              return la != lb ? la < lb : a < b;
            });
  const bool isRoot = split.parts.size() == 1 && split.absolute;
  // "." and ".." come first in every folder but the root, and go through the pattern like other
  // names.
  if (!isRoot) names.insert(names.begin(), {".", ".."});

  for (const std::string& name : names) {
    if (!MatchWildcard(filePattern, name)) continue;
    WIN32_FIND_DATA found;
    found.cFileName = name;
    fs::path full = fs::path(*dir) / name;
    std::error_code statError;
    if (fs::is_directory(full, statError)) {
      found.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
      found.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
      found.nFileSize = fs::file_size(full, statError);
      if (statError) found.nFileSize = 0;
    }
    state->entries.push_back(std::move(found));
  }
  // With no match, nothing is allocated and there is no handle to close.
  if (state->entries.empty()) return nullptr;
  *data = state->entries[0];
  state->next = 1;
  // The first entry has already been handed out, so FindNextFile starts at index 1.
  return state.release();
}

bool FindNextFile(FindHandle handle, WIN32_FIND_DATA* data) {
  if (!handle || !data || handle->next >= handle->entries.size()) return false;
  *data = handle->entries[handle->next++];
  return true;
}

void FindClose(FindHandle handle) { delete handle; }

// Reads /proc/self/exe, so it depends on the Linux proc file system.
bool ChangeToProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  fs::current_path(exe.parent_path(), ec);
  // Cached keys are relative to the current folder, so they are dropped even when the change
  // failed.
  ClearPathCache();
  return !ec;
}

}  // namespace win
