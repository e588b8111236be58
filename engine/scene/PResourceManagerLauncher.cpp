// The launcher's render-object loader: the head modes (an object file, an
// "anim" list of frame files, or "empty"), and the objects, levels of detail
// and line data that the ".rdf" file's line keys add to the tree.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PParticleSystem.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSprite.h"

using gfx::D3DXVECTOR3;

// The repeatable keys collect every line. lineColour, description and shadowTextures keep only the
// last line of their key.
struct CPResourceManager::SPLineKeys {
  std::vector<std::string> sprites, lods, lights, keyPoints, particleSystems;
  std::string lineColour, description, shadowTextures;
};

namespace {

enum class EHeadMode { Geometry, Animated, Empty };

// The value's tokens in order; the launcher splits on "," for fields and ";" for the head.
std::vector<std::string> Fields(const std::string& value, const char* delimiter = ",") {
  std::vector<std::string> fields;
  CPTokenizer tokenizer(value, delimiter, true);
  std::string field;
  while (tokenizer.NextToken(field)) fields.push_back(field);
  return fields;
}

// The field, or "" past the end (which reads as 0).
const std::string& Field(const std::vector<std::string>& fields, size_t i) {
  static const std::string kNone;
  // A static empty string, so the returned reference outlives the call.
  return i < fields.size() ? fields[i] : kNone;
}

float Real(const std::vector<std::string>& fields, size_t i) {
  return ParseFloat(Field(fields, i));
}

D3DXVECTOR3 Point(const std::vector<std::string>& fields, size_t first) {
  // Three consecutive fields as x, y, z; a missing one reads as 0.
  return D3DXVECTOR3(Real(fields, first), Real(fields, first + 1), Real(fields, first + 2));
}

bool EndsWithP3d(std::string head) {
  ToLower(head);
  // Lower-cased copy, only the last three characters compared: "Car.P3D" counts as a physics file.
  return head.size() >= 3 && head.compare(head.size() - 3, 3, "p3d") == 0;
}

// The leading hexadecimal digits; false when there is none, so the object
// keeps its default colour.
bool ParseHexColour(const std::string& text, uint32_t& colour) {
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
  uint32_t value = 0;
  for (char c : text) {
    // Reading stops at the first non-hexadecimal character, so "ff80zz" gives 0xFF80.
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    // Each digit shifts the value left by four bits, so past eight digits the leading ones fall
    // off: "1234567890" gives 0x34567890.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  colour = value;
  return true;
}

bool IsSnow(const std::string& name) {
  // These three particle names are dropped when the weather setting is 0.
  return name == "snow" || name == "snow2" || name == "snow3";
}

// Where a line's object goes: the root for the root's name, else the tree's
// object of that name, else nowhere.
CPSmartPtr<CPGameObject> NamedParent(const CPSmartPtr<CPGameObject>& root, const std::string& parent) {
  if (parent == root->name) return root;
  return root->FindChild(parent);
}

}  // namespace

CPSmartPtr<CPGameObject> CPResourceManager::LoadLauncherRenderObject(const std::string& name, int32_t layerOffset,
                                                                     bool fallback) {
  // Levels of detail load whole render objects of their own; a file that
  // names itself (directly or round a loop) would load forever, and a few
  // files naming each other twice over would load an exponential number of
  // times.
  std::string key = name;
  // Lower-casing makes names that differ only in case count as the same file on the stack.
  ToLower(key);
  // A stack of 8 means this would be the ninth nested load. With a.rdf naming b.rdf as a level and
  // b.rdf naming a.rdf back, the inner a.rdf is found on the stack and gives null.
  if (m_LoadStack.size() >= static_cast<size_t>(kMaxLoadDepth) ||
      std::find(m_LoadStack.begin(), m_LoadStack.end(), key) != m_LoadStack.end()) {
    LogPrint(GetLog(), 0,
             "Render object %s%s: its levels of detail name it again or nest deeper than %d loads; "
             "that level gives nothing\n",
             kMeshFolder, name.c_str(), kMaxLoadDepth);
    return nullptr;
  }
  CPDataFile rdf(kMeshFolder + name);
  if (FAILED(rdf.Load())) {
    // Every load that ends clears the flag, a nested level-of-detail load among them. An outer
    // load's shadow strings therefore count only until its AddLods step returns.
    m_bShadowTexturesActive = false;
    if (fallback) {
      LogPrint(GetLog(), 0, "Render object %s%s cannot be read; %s takes its place\n", kMeshFolder,
               name.c_str(), kFallbackName);
      return LoadLauncherRenderObject(kFallbackName, layerOffset, false);
    }
    LogPrint(GetLog(), 0, "Render object %s%s cannot be read; the load gives nothing\n", kMeshFolder,
             name.c_str());
    return nullptr;
  }

  SPRdfFile text;
  // Parsed with the launcher grammar, so the eight line keys come back in lineKeys rather than in
  // sections.
  ParseRdf(rdf.GetData(), rdf.GetSize(), ERdfGrammar::Launcher, text);
  SPLineKeys keys;
  for (const auto& [key, value] : text.lineKeys) {
    if (key == "sprite") keys.sprites.push_back(value);
    else if (key == "lod") keys.lods.push_back(value);
    else if (key == "light") keys.lights.push_back(value);
    else if (key == "linekeypoint") keys.keyPoints.push_back(value);
    else if (key == "psystem") keys.particleSystems.push_back(value);
    else if (key == "linecolor") keys.lineColour = value;
    else if (key == "description") keys.description = value;
    else if (key == "shadowtextures") keys.shadowTextures = value;
  }
  // Without the line, the strings of an earlier load stay, and only the flag, false here unless an
  // outer load set it, says whether they apply.
  if (!keys.shadowTextures.empty()) {
    const std::vector<std::string> shadow = Fields(keys.shadowTextures);
    m_ShadowFolder = Field(shadow, 0);
    m_ShadowTextureSuffix = Field(shadow, 1);
    m_ShadowEffectSuffix = Field(shadow, 2);
    m_bShadowTexturesActive = true;
  }

  std::vector<std::string> headFields = Fields(text.head, ";");
  // The head is not lower-cased: "anim;run,run1.x" starts an animation and "empty" an empty root,
  // while "Empty" is taken as an object file name.
  const EHeadMode mode = Field(headFields, 0) == "anim" ? EHeadMode::Animated
                         : text.head == "empty"        ? EHeadMode::Empty
                                                       : EHeadMode::Geometry;
  // Pushed only once the file is read and popped after the switch, which has no early return, so
  // every push is matched. Nested loads made by AddLods see this name.
  m_LoadStack.push_back(key);
  CPSmartPtr<CPGameObject> root;
  switch (mode) {
    case EHeadMode::Geometry:
      root = BuildGeometryRoot(name, text.head, text.sections, layerOffset);
      if (!root) break;
      // Key points and the line colour are read only for object-file heads.
      for (const std::string& line : keys.keyPoints) root->lineKeyPoints.push_back(Point(Fields(line), 0));
      if (!keys.lineColour.empty()) ParseHexColour(keys.lineColour, root->lineColour);
      // Sprites join the tree before lights and particle systems, so those lines can name a sprite
      // as their parent.
      AddSprites(root, keys, text.sections, layerOffset, ESpriteMode::Geometry);
      AddLights(root, keys);
      AddLods(root, keys, layerOffset);
      AddParticleSystems(name, root, keys);
      break;
    case EHeadMode::Animated:
      root = BuildAnimatedRoot(name, text.head, text.sections, layerOffset);
      if (!root) break;
      // The animation form takes levels of detail and sprites only, and adds the levels first.
      AddLods(root, keys, layerOffset);
      AddSprites(root, keys, text.sections, layerOffset, ESpriteMode::Animated);
      break;
    case EHeadMode::Empty:
      // The empty form is a bare root of kind none that holds only the sprite lines' objects.
      root = new CPGameObject("empty");
      root->kind = RENDER_PART_NONE;
      AddSprites(root, keys, text.sections, layerOffset, ESpriteMode::Empty);
      break;
  }
  m_LoadStack.pop_back();

  // The description is applied after the whole tree, levels of detail included, is built.
  if (root && !keys.description.empty()) {
    root->descriptionName = keys.description;
    root->LoadDescription();
  }
  m_bShadowTexturesActive = false;
  return root;
}

CPSmartPtr<CPGameObject> CPResourceManager::BuildGeometryRoot(const std::string& rdfName, const std::string& head,
                                                              CPDescriptionSections& sections,
                                                              int32_t layerOffset) {
  // Set before the file is tried, so the name stays even when the read fails.
  m_MeshFileName = head;
  ToLower(m_MeshFileName);
  CPDataFile file(kMeshFolder + head);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Render object %s%s: its object file %s%s cannot be read\n", kMeshFolder,
             rdfName.c_str(), kMeshFolder, head.c_str());
    return nullptr;
  }
  // The first header integer is read and not used.
  file.ReadInt();
  const int32_t count = file.ReadInt();
  if (file.HasOverrun()) {
    LogPrint(GetLog(), 0, "Object file %s is damaged: it is shorter than its header\n", file.GetName().c_str());
    return nullptr;
  }
  const bool physics = EndsWithP3d(head);
  auto read = [&]() {
    return physics ? ReadPhysicsObject(file, sections, layerOffset) : ReadMeshObject(file, sections, layerOffset);
  };

  CPSmartPtr<CPGameObject> root;
  // A count of 1 makes the record the root. Any other count wraps the records in a new root of
  // kind none named after the ".rdf" file, and a count of 0 or less gives that root with no
  // children.
  if (count == 1) {
    root = read();
    if (!root) return nullptr;
  } else {
    const int32_t smallest = physics ? objectfile::kMinPhysicsRecordSize : objectfile::kMinMeshRecordSize;
    // Every record takes at least `smallest` bytes, so a count above the bytes left divided by it
    // cannot fit. For example, 100 bytes left over a 30-byte minimum allows 3 records.
    if (count > (file.GetSize() - file.GetPosition()) / smallest) {
      LogPrint(GetLog(), 0, "Object file %s is damaged: it declares %d objects at offset 4, with %d bytes left\n",
               file.GetName().c_str(), count, file.GetSize() - file.GetPosition());
      return nullptr;
    }
    root = new CPGameObject(rdfName);
    root->kind = RENDER_PART_NONE;
    for (int32_t i = 0; i < count; ++i) {
      CPSmartPtr<CPGameObject> object = read();
      // One damaged record drops the whole load, the records already read with it.
      if (!object) return nullptr;
      root->AddChild(object);
    }
  }
  root->fileName = rdfName;
  // The table is read only when bytes remain after the records, and the transform update runs only
  // then.
  if (file.GetPosition() < file.GetSize()) {
    MatchNamedTransforms(file, root);
    root->UpdateTransform();
  }
  return root;
}

void CPResourceManager::MatchNamedTransforms(CPDataFile& file, const CPSmartPtr<CPGameObject>& root) {
  const int32_t start = file.GetPosition();
  const int32_t count = file.ReadInt();
  CPNameHashMap<bool> table(100);
  // Each entry takes at least 52 bytes, so the loop ends soon after the
  // data does.
  for (int32_t i = 0; i < count && !file.HasOverrun(); ++i) {
    std::string name = file.ReadString();
    ToLower(name);
    objectfile::ReadTransform(file);
    // Only an entry read in full is entered.
    if (!file.HasOverrun()) table[name] = true;
  }
  if (file.HasOverrun())
    LogPrint(GetLog(), 0, "Object file %s is damaged: the named transforms at offset %d run past the end\n",
             file.GetName().c_str(), start);
  // The launcher looks its objects up and leaves them where their records
  // put them.
  CPGameObject::ObjectList tree;
  root->CollectObjects(tree);
  for (const CPSmartPtr<CPGameObject>& object : tree) table.Find(object->name);
}

CPSmartPtr<CPGameObject> CPResourceManager::BuildAnimatedRoot(const std::string& rdfName, const std::string& head,
                                                              CPDescriptionSections& sections,
                                                              int32_t layerOffset) {
  const std::vector<std::string> headFields = Fields(head, ";");
  CPSmartPtr<CPGameObject> root;
  // Field 0 is "anim"; each later field is "frame name,file".
  for (size_t i = 1; i < headFields.size(); ++i) {
    const std::vector<std::string> frame = Fields(headFields[i]);
    const std::string& frameName = Field(frame, 0);
    // Set before the records are read, so the readers name this frame's animations after this
    // file.
    m_CurrentFrameFile = Field(frame, 1);
    CPDataFile file(kMeshFolder + m_CurrentFrameFile);
    if (FAILED(file.Load())) {
      LogPrint(GetLog(), 0, "Render object %s%s: its frame file %s%s cannot be read; the frame is skipped\n",
               kMeshFolder, rdfName.c_str(), kMeshFolder, m_CurrentFrameFile.c_str());
      // An unreadable frame file is skipped, and the next readable one may still give the root.
      continue;
    }
    file.ReadInt();
    file.ReadInt();
    // The first readable frame builds the tree. Each later one skips the root record's name and
    // adds its frame to the objects already there.
    if (!root) {
      root = ReadAnimatedObject(file, sections, layerOffset, frameName);
      if (!root) return nullptr;
      root->fileName = rdfName;
    } else {
      objectfile::Skip(file, objectfile::kNameSize);
      // A damaged later frame drops the whole load, not just that frame.
      if (!ReadAnimationFrame(root, file, sections, layerOffset, frameName)) return nullptr;
    }
    // The transform is brought up to date after every frame read.
    root->UpdateTransform();
  }
  if (!root)
    LogPrint(GetLog(), 0, "Render object %s%s: no frame file gives an object; the load gives nothing\n",
             kMeshFolder, rdfName.c_str());
  return root;
}

void CPResourceManager::AddSprites(const CPSmartPtr<CPGameObject>& root, const SPLineKeys& keys,
                                   CPDescriptionSections& sections, int32_t layerOffset, ESpriteMode mode) {
  for (const std::string& line : keys.sprites) {
    // The fields are name, x, y, z, size, parent, and optionally dx, dy, dz, angle.
    const std::vector<std::string> f = Fields(line);
    const std::string& name = Field(f, 0);
    const float size = Real(f, 4);
    const std::string& parentName = Field(f, 5);

    CPSmartPtr<CPGameObject> object = new CPGameObject(name);
    object->kind = RENDER_PART_SPRITE;
    CPSmartPtr<CPSprite> sprite = new CPSprite(size);
    sprite->SetOwner(object.Get());
    object->renderPart = sprite.Get();
    object->shadow = false;
    // The axis and angle are taken only when a tenth field is present, and never in the animation
    // form.
    if (mode != ESpriteMode::Animated && !Field(f, 9).empty()) {
      sprite->axis = Point(f, 6);
      sprite->viewAngle = Real(f, 9);
    }
    if (mode != ESpriteMode::Empty) object->staticGeometry = false;
    // Animation and empty forms get a box with half-extent `size` on each axis; sprites of
    // object-file heads keep the default box.
    if (mode != ESpriteMode::Geometry)
      object->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(size, size, size)));
    object->SetPosition(Point(f, 1));
    ApplyDescription(object, sections[name], layerOffset);

    CPSmartPtr<CPGameObject> parent;
    // With no parent named, the sprite goes to the root. In the animation form, an unknown parent
    // drops the sprite. In the other forms, a parent that FindChild does not find falls back to
    // the root.
    if (parentName.empty()) {
      parent = root;
    } else if (mode == ESpriteMode::Animated) {
      parent = NamedParent(root, parentName);
    } else {
      parent = root->FindChild(parentName);
      if (!parent) parent = root;
    }
    if (parent) parent->AddChild(object);
  }
}

void CPResourceManager::AddLights(const CPSmartPtr<CPGameObject>& root, const SPLineKeys& keys) {
  for (const std::string& line : keys.lights) {
    // The fields are name, parent, an unused field, x, y, z, red, green, blue, attenuation, range.
    const std::vector<std::string> f = Fields(line);
    CPSmartPtr<CPGameObject> object = new CPGameObject(Field(f, 0));
    object->kind = RENDER_PART_LIGHT;
    CPSmartPtr<CPLight> light = new CPLight();
    light->SetOwner(object.Get());
    object->renderPart = light.Get();
    object->shadow = false;

    gfx::D3DLIGHT9& record = light->light;
    record.Type = gfx::D3DLIGHT_POINT;
    // One colour with alpha 0 serves as diffuse, specular and ambient.
    const gfx::D3DCOLORVALUE colour{Real(f, 6), Real(f, 7), Real(f, 8), 0.0f};
    record.Diffuse = record.Specular = record.Ambient = colour;
    record.Range = Real(f, 10);
    record.Attenuation0 = 0.0f;
    // Only linear attenuation, so the light falls as 1 / (a · d): with a = 0.5, at distance 4 it
    // is at half strength.
    record.Attenuation1 = Real(f, 9);
    record.Attenuation2 = 0.0f;

    // The box's half-extent on each axis equals the range.
    object->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(record.Range, record.Range, record.Range)));
    object->SetPosition(Point(f, 3));
    // A light whose parent is not found is not added.
    if (CPSmartPtr<CPGameObject> parent = NamedParent(root, Field(f, 1))) parent->AddChild(object);
  }
}

void CPResourceManager::AddLods(const CPSmartPtr<CPGameObject>& root, const SPLineKeys& keys, int32_t layerOffset) {
  // The root stands for itself first, without keeping itself alive.
  root->AddLod(root.Get(), 0);
  for (const std::string& line : keys.lods) {
    const std::vector<std::string> f = Fields(line);
    const std::string& file = Field(f, 0);
    CPSmartPtr<CPGameObject> level;
    // "null" gives an empty level at that distance. Any other name is a full nested load, falling
    // back to "wrong.rdf", and gives a null level when the stack check refuses it.
    if (file != "null") level = LoadRenderObject(file, layerOffset);
    root->AddLod(level.Get(), ParseInt(Field(f, 1)));
  }
}

void CPResourceManager::AddParticleSystems(const std::string& rdfName, const CPSmartPtr<CPGameObject>& root,
                                           const SPLineKeys& keys) {
  for (const std::string& line : keys.particleSystems) {
    const std::vector<std::string> f = Fields(line);
    const std::string& name = Field(f, 0);
    // Snow is left out when the weather setting is 0, before the interval is checked.
    if (cfg::weather == 0 && IsSnow(name)) continue;
    // The system emits while its accumulated time exceeds the interval and
    // takes the interval off each time: with none (0, a negative value or no
    // number at all) that never ends.
    const float interval = Real(f, 5);
    // Written as a negation so that a NaN is refused as well.
    if (!(interval > 0.0f)) {
      LogPrint(GetLog(), 0,
               "Render object %s%s: the particle system \"%s\" has the interval \"%s\", which is no positive "
               "number; the line makes no particle object\n",
               kMeshFolder, rdfName.c_str(), name.c_str(), Field(f, 5).c_str());
      continue;
    }
    // Every field from the seventh on is a kind: "smoke, root, 0, 1, 0, 0.2, a, b" gives {a, b};
    // with six fields or fewer there is none.
    const std::vector<std::string> kinds(f.size() > 6 ? f.begin() + 6 : f.end(), f.end());

    CPSmartPtr<CPGameObject> object = new CPGameObject(name);
    object->kind = RENDER_PART_PARTICLES;
    CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(object.Get(), kinds);
    system->SetInterval(interval);
    object->renderPart = system.Get();
    object->shadow = false;
    // A fixed box of half-extent 0.5 on each axis, whatever the system emits.
    object->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
    object->SetPosition(Point(f, 2));

    // Only the root and its direct children carry particle systems.
    const std::string& parentName = Field(f, 1);
    // A parent that is neither the root nor one of its direct children drops the line's object.
    CPSmartPtr<CPGameObject> parent = parentName == root->name ? root : root->GetChild(parentName);
    if (parent) parent->AddChild(object);
  }
}
