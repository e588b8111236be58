// The resource manager: loads render objects, trees of game objects built
// from an ".rdf" file in "Data\Meshes" and the object file it names. There
// is no cache of loaded objects: every load reads the files again and
// returns a new tree. What loads share (materials, effects, textures) is
// held by the other caches.
//
// An ".rdf" file is text read through CPTextStream (comments, blank lines
// and blanks dropped; "[name]" lines open sections):
//   - the first line is the head line, "key = value"; the value (kept as
//     written) names the object file under "Data\Meshes";
//   - "[name]" makes the lower-cased name the current section (an existing
//     one is continued);
//   - "key = value" lines are stored lower-cased in the current section (a
//     later line with the same key replaces the value); lines before the
//     first section are dropped.
// The section named like an object is that object's description
// (PDescription.h).
//
// The two programs read different forms. The game's form is built here.
// The launcher's form (its own game object with render parts, kinds, the
// "empty" and "anim" heads, sprite, light, lod, line and particle-system
// lines, physics and animated object files) needs the launcher's game
// object; the grammar already reads its line keys (ERdfGrammar::Launcher),
// and LoadRenderObject refuses to build launcher trees with a log line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/scene/PDescription.h"
#include "engine/scene/PPartAnimation.h"

class CPDataFile;

// Which program's ".rdf" grammar a file is read with: the launcher also
// takes eight line keys ("sprite", "lod", "light", "linekeypoint",
// "linecolor", "description", "shadowtextures", "psystem") wherever they
// stand, in file order, instead of storing them in a section.
enum class ERdfGrammar { Game, Launcher };

struct SPRdfFile {
  // The head line's value, as written.
  std::string head;
  CPDescriptionSections sections;
  // The launcher's line keys with their lower-cased values, in file order.
  std::vector<std::pair<std::string, std::string>> lineKeys;
};

// Reads the text of an ".rdf" file.
void ParseRdf(const void* data, int32_t size, ERdfGrammar grammar, SPRdfFile& out);

class CPResourceManager;
extern CPResourceManager* g_pResourceManager;
inline CPResourceManager* GetResourceManager() {
  return g_pResourceManager;
}

class CPResourceManager {
 public:
  using AnimationTracks = CPNameHashMap<CPSmartPtr<CPPartAnimation>>;

  static constexpr const char* kMeshFolder = "Data\\Meshes\\";
  static constexpr const char* kAnimationFolder = "Data\\Animations\\";
  // Loaded in place of an ".rdf" file that cannot be read.
  static constexpr const char* kFallbackName = "wrong.rdf";

  // Sets the global pointer.
  CPResourceManager();
  // Clears the global pointer.
  virtual ~CPResourceManager();
  CPResourceManager(const CPResourceManager&) = delete;
  CPResourceManager& operator=(const CPResourceManager&) = delete;

  // A new tree from "Data\Meshes\<name>": the object file's root object
  // with its descendants, each described by its section, with the named
  // transforms of the object file applied. The layer offset is added to
  // the render layer of every material of the load. An ".rdf" file that
  // cannot be read is replaced by "wrong.rdf"; null (with a log line) when
  // that cannot be read either, or when the object file is missing or
  // damaged.
  CPSmartPtr<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerOffset);

  // Reads one mesh record (with its children) from the object file at its
  // read position and applies each object's description once its children
  // are complete. Every vertex colour becomes 0xFFFFFFFF. Null, with a log
  // line naming the file and the offset, when the record is damaged: a
  // negative count, a count beyond the data left, an index beyond the
  // object's vertices or a hierarchy deeper than 64 levels.
  CPSmartPtr<CPGameObject> ReadMeshObject(CPDataFile& file, CPDescriptionSections& sections,
                                          int32_t layerOffset);

  // Gives the object what its description says (PDescription.h).
  void ApplyDescription(const CPSmartPtr<CPGameObject>& object, const CPDescription& description,
                        int32_t layerOffset);

  // The colour the launcher's readers give every vertex they load (vertex
  // animations among them). The racing level loader sets it during a level
  // load; until then it is white.
  static constexpr uint32_t kDefaultVertexColour = 0xFFFFFFFF;
  uint32_t GetVertexColour() const { return m_nVertexColour; }
  void SetVertexColour(uint32_t colour) { m_nVertexColour = colour; }

  // Adds one new part animation per track of "Data\Animations\<fileName>"
  // to the map under the track's object name, replacing an entry of that
  // name. A file that cannot be read adds nothing; a damaged one adds the
  // tracks before the damage (with a log line).
  void LoadAnimations(const std::string& fileName, AnimationTracks& tracks);

 private:
  CPSmartPtr<CPGameObject> LoadGameRenderObject(const std::string& name, int32_t layerOffset, bool fallback);
  CPSmartPtr<CPGameObject> ReadMeshRecord(CPDataFile& file, CPDescriptionSections& sections,
                                          int32_t layerOffset, int depth);
  // The named-transform table after the records, applied to the tree.
  void ApplyNamedTransforms(CPDataFile& file, const CPSmartPtr<CPGameObject>& root);
  // The "animation" key: each entry's file read and its tracks handed to
  // the objects of the tree.
  void ApplyPartAnimations(const CPSmartPtr<CPGameObject>& object, const std::string& value);

  uint32_t m_nVertexColour = kDefaultVertexColour;
};
