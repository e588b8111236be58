/*
 * Reads ".rdf" text and loads the game's form of a render object; LoadRenderObject takes the
 * launcher or game path by the flag fixed at construction. The game path reads the ".rdf" file and
 * falls back once to the fallback file. It then opens the object file named by the head line,
 * checks its two header integers and reads one mesh record through ReadMeshObject. When bytes
 * remain after the record, the named-transform table replaces the local matrices of matching
 * objects before a single transform update from the root. The constructor and destructor keep the
 * global manager pointer.
 */
#include "engine/scene/PResourceManager.h"

#include <unordered_map>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PObjectFile.h"

// Cleared only by the destructor of the manager it points to, so destroying an older manager
// leaves a newer one's pointer in place.
CPResourceManager* g_pResourceManager = nullptr;

namespace {

// These keys are taken out of sections by the launcher grammar; any other key goes to the current
// section.
bool IsLauncherLineKey(const std::string& key) {
  static const char* const kKeys[] = {"sprite",    "lod",         "light",          "linekeypoint",
                                      "linecolor", "description", "shadowtextures", "psystem"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

}  // namespace

void ParseRdf(const void* data, int32_t size, ERdfGrammar grammar, SPRdfFile& out) {
  CPTextStream lines(data, size);
  std::string line;
  // Empty data leaves `out` untouched.
  if (!lines.ReadLine(line)) return;
  {
    CPTokenizer head(line, "=", true);
    std::string field;
    head.NextToken(field);
    // The first token, the key, is dropped; the value is kept with its case as written.
    if (head.NextToken(field)) out.head = field;
  }
  CPDescription* section = nullptr;
  while (lines.ReadLine(line)) {
    // A line the stream does not report as plain opens a section. Its lower-cased text is the key,
    // so a repeated header continues the same section.
    if (!lines.IsPlainLine()) {
      ToLower(line);
      section = &out.sections[line];
      continue;
    }
    CPTokenizer fields(line, "=", true);
    std::string key, value;
    fields.NextToken(key);
    fields.NextToken(value);
    ToLower(key);
    ToLower(value);
    // Launcher line keys are kept in file order whether or not a section is open. Other lines
    // before the first section are dropped, and a repeated key in a section replaces the earlier
    // value.
    if (grammar == ERdfGrammar::Launcher && IsLauncherLineKey(key)) {
      out.lineKeys.emplace_back(key, value);
    } else if (section) {
      (*section)[key] = value;
    }
  }
}

// The grammar is chosen once here; every later load of this manager uses it.
CPResourceManager::CPResourceManager() : m_bLauncher(IsLauncher()) {
  g_pResourceManager = this;
}

CPResourceManager::~CPResourceManager() {
  if (g_pResourceManager == this) g_pResourceManager = nullptr;
}

CPSmartPtr<CPGameObject> CPResourceManager::LoadRenderObject(const std::string& name, int32_t layerOffset) {
  // The outermost load may fall back; the fallback's own load may not, which ends the recursion
  // after one more try.
  if (m_bLauncher) return LoadLauncherRenderObject(name, layerOffset, true);
  return LoadGameRenderObject(name, layerOffset, true);
}

CPSmartPtr<CPGameObject> CPResourceManager::LoadGameRenderObject(const std::string& name, int32_t layerOffset,
                                                                 bool fallback) {
  CPDataFile rdf(kMeshFolder + name);
  if (FAILED(rdf.Load())) {
    if (fallback) {
      LogPrint(GetLog(), 0, "Render object %s%s cannot be read; %s takes its place\n", kMeshFolder,
               name.c_str(), kFallbackName);
      return LoadGameRenderObject(kFallbackName, layerOffset, false);
    }
    LogPrint(GetLog(), 0, "Render object %s%s cannot be read; the load gives nothing\n", kMeshFolder,
             name.c_str());
    return nullptr;
  }

  SPRdfFile text;
  ParseRdf(rdf.GetData(), rdf.GetSize(), ERdfGrammar::Game, text);
  // A head line with no value, or an empty file, gives no object file to open.
  if (text.head.empty()) {
    LogPrint(GetLog(), 0, "Render object %s%s names no object file in its first line\n", kMeshFolder,
             name.c_str());
    return nullptr;
  }

  CPDataFile file(kMeshFolder + text.head);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Render object %s%s: its object file %s%s cannot be read\n", kMeshFolder,
             name.c_str(), kMeshFolder, text.head.c_str());
    return nullptr;
  }
  // The first header integer is read and not used.
  file.ReadInt();
  file.ReadInt();  // the object count: the game reads one root object
  if (file.HasOverrun()) {
    LogPrint(GetLog(), 0, "Object file %s is damaged: it is shorter than its header\n",
             file.GetName().c_str());
    return nullptr;
  }
  CPSmartPtr<CPGameObject> root = ReadMeshObject(file, text.sections, layerOffset);
  // The named-transform table follows the records; it is read only when the root was read and
  // bytes remain.
  if (root && file.GetPosition() < file.GetSize()) ApplyNamedTransforms(file, root);
  return root;
}

void CPResourceManager::ApplyNamedTransforms(CPDataFile& file, const CPSmartPtr<CPGameObject>& root) {
  const int32_t start = file.GetPosition();
  // A count of 0 or less skips the loop, and only the flag updates and the root's transform update
  // follow.
  const int32_t count = file.ReadInt();
  std::unordered_map<std::string, gfx::D3DXMATRIX> table;
  // Each entry takes at least 52 bytes, so the loop ends soon after the
  // data does.
  for (int32_t i = 0; i < count && !file.HasOverrun(); ++i) {
    std::string name = file.ReadString();
    ToLower(name);
    const gfx::D3DXMATRIX transform = objectfile::ReadTransform(file);
    // An entry cut short by the end of the data is not stored; a later entry with the same name
    // replaces an earlier one.
    if (!file.HasOverrun()) table[name] = transform;
  }
  if (file.HasOverrun())
    LogPrint(GetLog(), 0,
             "Object file %s is damaged: the named transforms at offset %d run past the end; "
             "the entries before the damage are used\n",
             file.GetName().c_str(), start);

  CPGameObject::ObjectList tree;
  root->CollectObjects(tree);
  for (const CPSmartPtr<CPGameObject>& object : tree) {
    // Table names are lower-cased, so an object matches only when its stored name is written the
    // same way.
    auto it = table.find(object->name);
    if (it == table.end()) continue;
    // The entry replaces the object's local matrix outright, and the object is flagged with
    // verticesFixed cleared and placed set.
    object->localMatrix = it->second;
    object->verticesFixed = false;
    object->placed = true;
  }
  // A single update from the root after all matrices are set lets each child take its parent's new
  // matrix.
  root->UpdateTransform();
}
