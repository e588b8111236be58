/*
 * Builds a pack archive in memory from a tree of Node objects. AddFile and AddFolder go through
 * Walk, which splits the path and creates missing folders under the root. Build flattens the tree
 * depth first into a directory block followed by the file data, scrambling the directory and each
 * file as separate blocks, as the readers undo them.
 */
#include "engine/files/PPackWriter.h"

#include <climits>

#include "engine/files/PPackArchive.h"
#include "engine/files/PScramble.h"

// A folder node uses only children, a file node only bytes; names compare exactly, so case matters
// here.
struct CPPackArchiveWriter::Node {
  std::string name;
  bool folder = true;
  std::vector<uint8_t> bytes;
  std::vector<std::unique_ptr<Node>> children;  // in the order they were added

  Node* Child(const std::string& childName) {
    for (auto& child : children)
      if (child->name == childName) return child.get();
    return nullptr;
  }
};

namespace {

// Empty parts from doubled or leading separators are dropped: "/a//b\" gives "a" and "b".
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

}  // namespace

CPPackArchiveWriter::CPPackArchiveWriter(std::string rootName) : root_(std::make_unique<Node>()) {
  root_->name = std::move(rootName);
}

CPPackArchiveWriter::~CPPackArchiveWriter() = default;

CPPackArchiveWriter::Node* CPPackArchiveWriter::Walk(std::string_view path, bool lastIsFile,
                                                     std::string* lastName) {
  const std::vector<std::string> parts = SplitPath(path);
  // An empty path names the root for AddFolder but no file for AddFile.
  if (parts.empty()) return lastIsFile ? nullptr : root_.get();
  Node* node = root_.get();
  // Example: "maps/x.bin" as a file walks one folder, "maps", and hands back "x.bin" as the name.
  const size_t folders = lastIsFile ? parts.size() - 1 : parts.size();
  for (size_t i = 0; i < folders; ++i) {
    Node* child = node->Child(parts[i]);
    if (!child) {
      node->children.push_back(std::make_unique<Node>());
      child = node->children.back().get();
      child->name = parts[i];
    } else if (!child->folder) {
      return nullptr;
    }
    node = child;
  }
  if (lastName) *lastName = lastIsFile ? parts.back() : std::string();
  return node;
}

bool CPPackArchiveWriter::AddFile(std::string_view path, std::vector<uint8_t> bytes) {
  std::string name;
  Node* folder = Walk(path, true, &name);
  if (!folder) return false;
  Node* file = folder->Child(name);
  // A folder's name cannot become a file; an existing file only gets its bytes replaced and keeps
  // its place.
  if (file && file->folder) return false;
  if (!file) {
    folder->children.push_back(std::make_unique<Node>());
    file = folder->children.back().get();
    file->name = name;
    file->folder = false;
  }
  file->bytes = std::move(bytes);
  return true;
}

bool CPPackArchiveWriter::AddFolder(std::string_view path) {
  return Walk(path, false, nullptr) != nullptr;
}

bool CPPackArchiveWriter::Build(std::vector<uint8_t>& out) const {
  std::vector<uint8_t> directory;
  std::vector<const Node*> files;
  uint64_t dataSize = 0;

  // Depth first, a folder's children right after it.
  std::vector<const Node*> pending{root_.get()};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    PutU32(directory, static_cast<uint32_t>(node->name.size()));
    directory.insert(directory.end(), node->name.begin(), node->name.end());
    if (node->folder) {
      PutU32(directory, static_cast<uint32_t>(-1));
      PutU32(directory, 0);
      PutU32(directory, static_cast<uint32_t>(node->children.size()));
      // Children are stacked in reverse, so the first one added is popped and written first.
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(it->get());
    } else {
      // Offsets count from the start of the data: files of 3 and 5 bytes get offsets 0 and 3.
      if (dataSize + node->bytes.size() > INT32_MAX) return false;
      PutU32(directory, static_cast<uint32_t>(dataSize));
      PutU32(directory, static_cast<uint32_t>(node->bytes.size()));
      PutU32(directory, 0);
      // files keeps directory order, so the data below lands at exactly the offsets just written.
      files.push_back(node);
      dataSize += node->bytes.size();
    }
  }
  if (8 + directory.size() + dataSize > INT32_MAX) return false;

  out.clear();
  out.reserve(8 + directory.size() + dataSize);
  PutU32(out, kPackArchiveMagic);
  PutU32(out, static_cast<uint32_t>(directory.size()));
  ScrambleBuffer(directory);
  out.insert(out.end(), directory.begin(), directory.end());
  for (const Node* file : files) {
    const size_t start = out.size();
    out.insert(out.end(), file->bytes.begin(), file->bytes.end());
    // Each file is scrambled on its own from key position 0, matching ReadArchiveEntry.
    ScrambleBytes(out.data() + start, file->bytes.size());
  }
  return true;
}
