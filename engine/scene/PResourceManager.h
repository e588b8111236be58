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
// The two programs read different forms, chosen once when the manager is
// made (IsLauncher()). The game's form reads the head line, the sections
// and one mesh object with its named transforms applied. The launcher's
// form (PResourceManagerLauncher.cpp) builds its own game objects with
// render parts by kind, reads the head modes "empty", "anim;frame,file;..."
// and object files ("p3d" ones with physics), and eight line keys wherever
// they stand:
//   sprite = name, x, y, z, size, parent [, dx, dy, dz, angle]
//   lod = <rdf name> | null, distance
//   light = name, parent, -, x, y, z, red, green, blue, attenuation, range
//   linekeypoint = x, y, z
//   linecolor = <hexadecimal colour>
//   description = <XML description under "Data\Descriptions">
//   shadowtextures = folder, texture suffix, effect suffix
//   psystem = name, parent, x, y, z, interval, kind [, kind ...]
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
  // The launcher's descriptions: the holed effect has a shadow effect of
  // its own, flames burn in the holed effect with "<texture>_fire.tga".
  static constexpr const char* kHoleyEffect = "holey.fx";
  static constexpr const char* kHoleyShadowEffect = "holey_shadow.fx";
  static constexpr const char* kFlameSuffix = "_fire.tga";
  static constexpr int32_t kShadowLayer = 16;
  static constexpr int32_t kFlameLayer = 20;
  // Loads nested through levels of detail deeper than this give nothing.
  static constexpr int kMaxLoadDepth = 8;

  // Sets the global pointer.
  CPResourceManager();
  // Clears the global pointer.
  virtual ~CPResourceManager();
  CPResourceManager(const CPResourceManager&) = delete;
  CPResourceManager& operator=(const CPResourceManager&) = delete;

  // A new tree from "Data\Meshes\<name>". The game: the object file's root object
  // with its descendants, each described by its section, with the named
  // transforms of the object file applied. The layer offset is added to
  // the render layer of every material of the load. An ".rdf" file that
  // cannot be read is replaced by "wrong.rdf"; null (with a log line) when
  // that cannot be read either, or when the object file is missing or
  // damaged. The launcher: the tree of the head mode with its extra objects
  // and levels of detail; null when "wrong.rdf" cannot be read either, or
  // when nothing gives a root (no object file, no frame file, a damaged
  // one).
  CPSmartPtr<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerOffset);

  // Reads one mesh record (with its children) from the object file at its
  // read position and applies each object's description once its children
  // are complete. Every vertex colour becomes 0xFFFFFFFF (the launcher: the
  // manager's vertex colour, and the object gets a CPRenderObject holding
  // the geometry, of kind 0). Null, with a log
  // line naming the file and the offset, when the record is damaged: a
  // negative count, a count beyond the data left, an index beyond the
  // object's vertices or a hierarchy deeper than 64 levels.
  CPSmartPtr<CPGameObject> ReadMeshObject(CPDataFile& file, CPDescriptionSections& sections,
                                          int32_t layerOffset);

  // The launcher's physics record: a mesh object with its placement (the
  // stored rotation conjugated), its mass shape and physics geometries,
  // and its own box around its vertices. Damage as ReadMeshObject.
  CPSmartPtr<CPGameObject> ReadPhysicsObject(CPDataFile& file, CPDescriptionSections& sections,
                                             int32_t layerOffset);
  // The launcher's first frame file: objects of kind 1 whose animated part
  // plays the vertex animation cached under "<name>&<current frame file>"
  // as the frame name. Damage as ReadMeshObject.
  CPSmartPtr<CPGameObject> ReadAnimatedObject(CPDataFile& file, CPDescriptionSections& sections,
                                              int32_t layerOffset, const std::string& frameName);
  // A later frame file, read after the root record's name: each object of
  // the tree gains the frame's animation. Children are found among the
  // direct children by their stored names; a record whose object is not
  // there is read and skipped. False, with a log line, when the file is
  // damaged.
  bool ReadAnimationFrame(const CPSmartPtr<CPGameObject>& object, CPDataFile& file,
                          CPDescriptionSections& sections, int32_t layerOffset, const std::string& frameName);

  // Gives the object what its description says (PDescription.h).
  void ApplyDescription(const CPSmartPtr<CPGameObject>& object, const CPDescription& description,
                        int32_t layerOffset);

  // The colour the launcher's readers give every vertex they load (vertex
  // animations among them). The racing level loader sets it during a level
  // load; until then it is white.
  static constexpr uint32_t kDefaultVertexColour = 0xFFFFFFFF;
  uint32_t GetVertexColour() const { return m_nVertexColour; }
  void SetVertexColour(uint32_t colour) { m_nVertexColour = colour; }

  // The launcher's state that outlives a load: the lower-cased object file
  // name of the latest geometry load (it names baked meshes), the frame
  // file being read (it names vertex animations), and the shadow strings of
  // the latest "shadowtextures" line, which count only while their load
  // runs.
  const std::string& GetMeshFileName() const { return m_MeshFileName; }
  const std::string& GetCurrentFrameFile() const { return m_CurrentFrameFile; }
  bool AreShadowTexturesActive() const { return m_bShadowTexturesActive; }
  bool IsLauncherForm() const { return m_bLauncher; }

  // Adds one new part animation per track of "Data\Animations\<fileName>"
  // to the map under the track's object name, replacing an entry of that
  // name. A file that cannot be read adds nothing; a damaged one adds the
  // tracks before the damage (with a log line).
  void LoadAnimations(const std::string& fileName, AnimationTracks& tracks);

 private:
  CPSmartPtr<CPGameObject> LoadGameRenderObject(const std::string& name, int32_t layerOffset, bool fallback);
  CPSmartPtr<CPGameObject> LoadLauncherRenderObject(const std::string& name, int32_t layerOffset, bool fallback);
  void ApplyLauncherDescription(const CPSmartPtr<CPGameObject>& object, const CPDescription& description,
                                int32_t layerOffset);
  // The launcher's line keys of one load, in the order they apply.
  struct SPLineKeys;
  CPSmartPtr<CPGameObject> BuildGeometryRoot(const std::string& rdfName, const std::string& head,
                                             CPDescriptionSections& sections, int32_t layerOffset);
  CPSmartPtr<CPGameObject> BuildAnimatedRoot(const std::string& rdfName, const std::string& head,
                                             CPDescriptionSections& sections, int32_t layerOffset);
  // The sprite lines: the 10-field form with geometry and "empty" heads, the
  // 6-field form with "anim" heads, which also attach differently.
  enum class ESpriteMode { Geometry, Animated, Empty };
  void AddSprites(const CPSmartPtr<CPGameObject>& root, const SPLineKeys& keys, CPDescriptionSections& sections,
                  int32_t layerOffset, ESpriteMode mode);
  void AddLights(const CPSmartPtr<CPGameObject>& root, const SPLineKeys& keys);
  void AddLods(const CPSmartPtr<CPGameObject>& root, const SPLineKeys& keys, int32_t layerOffset);
  // A line whose interval is not a positive number is refused with a log
  // line naming the file: it would emit without end.
  void AddParticleSystems(const std::string& rdfName, const CPSmartPtr<CPGameObject>& root,
                          const SPLineKeys& keys);
  CPSmartPtr<CPGameObject> ReadLauncherMeshRecord(CPDataFile& file, CPDescriptionSections& sections,
                                                  int32_t layerOffset, int depth);
  CPSmartPtr<CPGameObject> ReadPhysicsRecord(CPDataFile& file, CPDescriptionSections& sections,
                                             int32_t layerOffset, int depth);
  CPSmartPtr<CPGameObject> ReadAnimatedRecord(CPDataFile& file, CPDescriptionSections& sections,
                                              int32_t layerOffset, const std::string& frameName, int depth);
  bool ReadFrameRecord(CPGameObject* object, CPDataFile& file, CPDescriptionSections& sections,
                       int32_t layerOffset, const std::string& frameName, int depth);
  // The launcher's named transforms: read and matched by name, no effect.
  void MatchNamedTransforms(CPDataFile& file, const CPSmartPtr<CPGameObject>& root);
  CPSmartPtr<CPGameObject> ReadMeshRecord(CPDataFile& file, CPDescriptionSections& sections,
                                          int32_t layerOffset, int depth);
  // The named-transform table after the records, applied to the tree.
  void ApplyNamedTransforms(CPDataFile& file, const CPSmartPtr<CPGameObject>& root);
  // The "animation" key: each entry's file read and its tracks handed to
  // the objects of the tree.
  void ApplyPartAnimations(const CPSmartPtr<CPGameObject>& object, const std::string& value);

  uint32_t m_nVertexColour = kDefaultVertexColour;
  const bool m_bLauncher;
  std::string m_MeshFileName;
  std::string m_CurrentFrameFile;
  std::string m_ShadowFolder;
  std::string m_ShadowTextureSuffix;
  std::string m_ShadowEffectSuffix;
  bool m_bShadowTexturesActive = false;
  // The ".rdf" names of the loads under way, outermost first.
  std::vector<std::string> m_LoadStack;
};
