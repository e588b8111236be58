// Builds pack archives (the format of PPackArchive.h) for the data tools:
// files are added by their path inside the root folder, and the archive is
// made with the same scrambler the readers use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CPPackArchiveWriter {
 public:
  // The root folder's name is part of every key ("Data" gives keys that
  // begin with "data\").
  explicit CPPackArchiveWriter(std::string rootName);
  virtual ~CPPackArchiveWriter();

  // A file at a path below the root, components separated by "\" or "/".
  // A file added twice keeps the later bytes. False for an empty path or a
  // path that runs through a file.
  bool AddFile(std::string_view path, std::vector<uint8_t> bytes);
  // A folder, possibly empty.
  bool AddFolder(std::string_view path);

  // The whole archive file; false when it would not fit 32-bit offsets.
  bool Build(std::vector<uint8_t>& out) const;

 private:
  struct Node;
  std::unique_ptr<Node> root_;

  Node* Walk(std::string_view path, bool lastIsFile, std::string* lastName);
};
