// zrvpack: makes, lists and unpacks pack archives ("zrv.dat", "game*.dat")
// with the engine's own archive code.
//
//   zrvpack pack <folder> <archive> [--skip <path below the folder>]...
//       the folder becomes the archive's root ("data/Data" gives keys that
//       begin with "data\"); files and folders whose names begin with "."
//       are left out, and so is every skipped path (compared ignoring case).
//   zrvpack list <archive>
//       one line per file: its size and its path as stored.
//   zrvpack unpack <archive> <folder>
//       writes every file below the folder; paths that would leave it are
//       refused.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "platform/win/Files.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zrvpack pack <folder> <archive> [--skip <path>]...\n"
               "       zrvpack list <archive>\n"
               "       zrvpack unpack <archive> <folder>\n");
  return 2;
}

std::string Lower(std::string s) {
  return ToLower(s);
}

bool ReadWhole(const fs::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Pack(const fs::path& folder, const std::string& archive, const std::vector<std::string>& skips) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "zrvpack: %s is not a folder\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> skipped;
  for (std::string s : skips) {
    std::replace(s.begin(), s.end(), '\\', '/');
    while (!s.empty() && s.back() == '/') s.pop_back();
    skipped.push_back(Lower(s));
  }

  const fs::path root = fs::canonical(folder);
  CPPackArchiveWriter writer(root.filename().string());
  // Sorted walk, so the same tree always gives the same archive.
  std::vector<fs::path> pending{root};
  size_t files = 0;
  while (!pending.empty()) {
    const fs::path dir = pending.back();
    pending.pop_back();
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    std::vector<fs::path> subfolders;
    for (const auto& entry : entries) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      if (std::find(skipped.begin(), skipped.end(), Lower(relative)) != skipped.end()) continue;
      if (entry.is_directory()) {
        writer.AddFolder(relative);
        subfolders.push_back(entry.path());
      } else if (entry.is_regular_file()) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(entry.path(), bytes)) {
          std::fprintf(stderr, "zrvpack: cannot read %s\n", entry.path().c_str());
          return 1;
        }
        writer.AddFile(relative, std::move(bytes));
        ++files;
      }
    }
    // Depth first in name order: push in reverse.
    pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
  }

  std::vector<uint8_t> bytes;
  if (!writer.Build(bytes)) {
    std::fprintf(stderr, "zrvpack: the tree is too large for an archive (2 GB)\n");
    return 1;
  }
  if (!win::WriteFileAtomic(archive, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "zrvpack: cannot write %s\n", archive.c_str());
    return 1;
  }
  std::printf("%s: %zu files, %zu bytes\n", archive.c_str(), files, bytes.size());
  return 0;
}

struct FileRecord {
  std::string path;
  SPArchiveEntry entry;
};

// Every file record of an archive, in directory order, with absolute
// offsets; records whose bytes lie outside the file are reported and left out.
bool ReadRecords(const std::string& archive, std::vector<FileRecord>& out) {
  std::vector<uint8_t> directory;
  int32_t start = 0;
  int64_t length = 0;
  const EArchiveStatus status = ReadArchiveDirectoryBlock(archive, directory, &start, &length);
  if (status == EArchiveStatus::Missing) std::fprintf(stderr, "zrvpack: cannot open %s\n", archive.c_str());
  if (status != EArchiveStatus::Ok) return false;
  bool ok = true;
  const HRESULT hr = WalkArchiveDirectory(
      directory.data(), directory.size(), [&](const std::string& path, int32_t offset, int32_t size) {
        const int64_t absolute = static_cast<int64_t>(start) + offset;
        if (size < 0 || absolute + size > length) {
          std::fprintf(stderr, "zrvpack: %s: its data lies outside the archive\n", path.c_str());
          ok = false;
          return;
        }
        out.push_back({path, {static_cast<int32_t>(absolute), size}});
      });
  if (FAILED(hr)) {
    std::fprintf(stderr, "zrvpack: %s: damaged directory\n", archive.c_str());
    return false;
  }
  return ok;
}

int List(const std::string& archive) {
  std::vector<FileRecord> records;
  const bool ok = ReadRecords(archive, records);
  for (const FileRecord& r : records) std::printf("%10d  %s\n", r.entry.size, r.path.c_str());
  return ok ? 0 : 1;
}

// The record's path as a path below the folder, or nothing when a component
// could leave it.
bool SafeRelative(const std::string& path, fs::path& out) {
  out.clear();
  std::string part;
  auto flush = [&]() {
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos) {
      return false;
    }
    out /= part;
    part.clear();
    return true;
  };
  for (char c : path) {
    if (c == '\\') {
      if (!flush()) return false;
    } else {
      part.push_back(c);
    }
  }
  return flush();
}

int Unpack(const std::string& archive, const fs::path& folder) {
  std::vector<FileRecord> records;
  bool ok = ReadRecords(archive, records);
  for (const FileRecord& r : records) {
    fs::path relative;
    if (!SafeRelative(r.path, relative)) {
      std::fprintf(stderr, "zrvpack: refused the path %s\n", r.path.c_str());
      ok = false;
      continue;
    }
    std::vector<uint8_t> bytes;
    if (FAILED(ReadArchiveEntry(archive, r.entry, bytes))) {
      ok = false;
      continue;
    }
    const fs::path target = folder / relative;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "zrvpack: cannot write %s\n", target.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  try {
    if (args[0] == "pack" && args.size() >= 3) {
      std::vector<std::string> skips;
      for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] != "--skip" || i + 1 >= args.size()) return Usage();
        skips.push_back(args[++i]);
      }
      return Pack(args[1], args[2], skips);
    }
    if (args[0] == "list" && args.size() == 2) return List(args[1]);
    if (args[0] == "unpack" && args.size() == 3) return Unpack(args[1], args[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zrvpack: %s\n", e.what());
    return 1;
  }
  return Usage();
}
