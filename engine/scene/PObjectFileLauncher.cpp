// The launcher's object readers: mesh records with a render part, physics
// records ("p3d" files) and the animated records of frame files. Every count
// is checked against the data left before anything is made of it, and a
// damaged record stops the load with a log line naming the file and the
// offset, as the game's reader does.
#include <algorithm>

#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PResourceManager.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;
using namespace objectfile;

namespace {

D3DXQUATERNION Conjugate(const D3DXQUATERNION& q) {
  return D3DXQUATERNION(-q.x, -q.y, -q.z, q.w);
}

bool TooDeep(const CPDataFile& file, int depth) {
  if (depth < kMaxDepth) return false;
  LogPrint(GetLog(), 0, "Object file %s is damaged: objects nested deeper than %d levels at offset %d\n",
           file.GetName().c_str(), kMaxDepth, file.GetPosition());
  return true;
}

bool EndsInsideRecord(const CPDataFile& file, int32_t start) {
  if (!file.HasOverrun()) return false;
  LogPrint(GetLog(), 0, "Object file %s is damaged: it ends inside the object record at offset %d\n",
           file.GetName().c_str(), start);
  return true;
}

// The geometry of a mesh part, its world copy made.
bool ReadMeshPart(CPDataFile& file, const std::string& name, uint32_t colour, CPRenderObject& mesh,
                  D3DXVECTOR3* minimum = nullptr, D3DXVECTOR3* maximum = nullptr) {
  if (!ReadMeshGeometry(file, name, colour, mesh.modelVertices, mesh.indices, minimum, maximum)) return false;
  mesh.worldVertices = mesh.modelVertices;
  return true;
}

// A box geometry's collision box: centred on its own frame, which the
// record's rotation (conjugated, as the kit stores it the other way) and
// its centre place in the owner's.
CPObb GeometryBox(const SPGeometryRecord& r) {
  CPObb box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(r.size[0] / 2, r.size[2] / 2, r.size[1] / 2));
  const D3DXQUATERNION turn = Conjugate(r.rotation);
  D3DXMATRIX rotation, translation;
  gfx::D3DXMatrixRotationQuaternion(&rotation, &turn);
  gfx::D3DXMatrixTranslation(&translation, r.position.x, r.position.y, r.position.z + r.size[1] / 2);
  box.localMatrix = rotation * translation;
  box.worldMatrix = box.localMatrix;
  return box;
}

// A geometry record given to the object's physics data and collision
// boxes; kinds other than box and cylinder are skipped.
void AddGeometry(CPGameObject& object, const SPGeometryRecord& r) {
  if (!object.physicData) return;
  if (r.kind == PHYSIC_BOX) {
    const D3DXVECTOR3 centre(r.position.x, r.position.y, r.position.z + r.size[1] / 2);
    object.physicData->AddBox(centre, r.rotation, r.size[0], r.size[1], r.size[2], r.mass);
    object.parts.emplace_back(new CPObb(GeometryBox(r)));
  } else if (r.kind == PHYSIC_CYLINDER) {
    object.physicData->AddCylinder(r.position, Conjugate(r.rotation), r.radius, r.size[1], r.mass);
  }
}

// The geometry count and records; without physics data they are read and
// dropped.
bool ReadGeometries(CPDataFile& file, CPGameObject& object) {
  int32_t count = 0;
  if (!ReadCount(file, "geometries", kGeometryRecordSize, object.name, count)) return false;
  for (int32_t i = 0; i < count; ++i) AddGeometry(object, ReadGeometryRecord(file));
  return true;
}

void ReadPlacement(CPDataFile& file, D3DXVECTOR3& position, D3DXQUATERNION& rotation) {
  position.x = file.ReadFloat();
  position.y = file.ReadFloat();
  position.z = file.ReadFloat();
  rotation.x = file.ReadFloat();
  rotation.y = file.ReadFloat();
  rotation.z = file.ReadFloat();
  rotation.w = file.ReadFloat();
}

// The vertex animation of the record at the file's position, shared
// through the animation cache (an animation of that name takes the field's
// frames, as the cache's Get does); null, with a log line, when the field is
// damaged, since the rest of the record cannot be found behind it.
CPSmartPtr<CPAnimation> ReadVertexAnimation(CPDataFile& file, const std::string& key) {
  const int32_t start = file.GetPosition();
  CPAnimation* cached = GetAnimationCache() ? GetAnimationCache()->Find(key) : nullptr;
  CPSmartPtr<CPAnimation> animation = cached ? cached : new CPAnimation(key);
  if (!animation->Load(file)) {
    LogPrint(GetLog(), 0, "Object file %s is damaged: the vertex animation \"%s\" at offset %d\n",
             file.GetName().c_str(), key.c_str(), start);
    return nullptr;
  }
  return animation;
}

// Reads a record's child count and then each child with `readChild`,
// adding it to `object`. False when the count is damaged or a child fails.
template <class ReadChild>
bool ReadChildren(CPDataFile& file, int32_t minRecordSize, const std::string& name, CPGameObject& object,
                  ReadChild readChild) {
  int32_t count = 0;
  if (!ReadCount(file, "children", minRecordSize, name, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CPSmartPtr<CPGameObject> child = readChild();
    if (!child) return false;
    object.AddChild(child);
  }
  return true;
}

}  // namespace

CPSmartPtr<CPGameObject> CPResourceManager::ReadLauncherMeshRecord(CPDataFile& file,
                                                                   CPDescriptionSections& sections,
                                                                   int32_t layerOffset, int depth) {
  const int32_t start = file.GetPosition();
  if (TooDeep(file, depth)) return nullptr;
  file.ReadInt();  // the tag
  std::string name = ReadName(file);
  ToLower(name);
  if (EndsInsideRecord(file, start)) return nullptr;

  CPSmartPtr<CPGameObject> object = new CPGameObject(name);
  object->kind = RENDER_PART_MESH;
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(object.Get());
  object->renderPart = mesh.Get();
  if (!ReadMeshPart(file, name, m_nVertexColour, *mesh) || !ReadBoxRecords(file, name, object->parts))
    return nullptr;

  if (!ReadChildren(file, kMinMeshRecordSize, name, *object, [&] { return ReadLauncherMeshRecord(file, sections, layerOffset, depth + 1); })) return nullptr;
  ApplyDescription(object, sections[name], layerOffset);
  return object;
}

CPSmartPtr<CPGameObject> CPResourceManager::ReadPhysicsObject(CPDataFile& file, CPDescriptionSections& sections,
                                                              int32_t layerOffset) {
  return ReadPhysicsRecord(file, sections, layerOffset, 0);
}

CPSmartPtr<CPGameObject> CPResourceManager::ReadPhysicsRecord(CPDataFile& file, CPDescriptionSections& sections,
                                                              int32_t layerOffset, int depth) {
  const int32_t start = file.GetPosition();
  if (TooDeep(file, depth)) return nullptr;
  file.ReadInt();  // the tag
  std::string name = ReadName(file);
  ToLower(name);
  D3DXVECTOR3 position;
  D3DXQUATERNION rotation;
  ReadPlacement(file, position, rotation);
  const SPGeometryRecord mass = ReadGeometryRecord(file);
  if (EndsInsideRecord(file, start)) return nullptr;

  CPSmartPtr<CPGameObject> object = new CPGameObject(name);
  object->physicData = new CPPhysicData(object.Get());
  object->physicData->SetMassParams(mass.size[0], mass.size[1], mass.size[2], mass.mass);
  object->SetPosition(position);
  object->SetRotation(Conjugate(rotation));

  object->kind = RENDER_PART_MESH;
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(object.Get());
  object->renderPart = mesh.Get();
  D3DXVECTOR3 minimum(kBoundsMin, kBoundsMin, kBoundsMin);
  D3DXVECTOR3 maximum(kBoundsMaxXZ, kBoundsMaxY, kBoundsMaxXZ);
  if (!ReadMeshPart(file, name, m_nVertexColour, *mesh, &minimum, &maximum)) return nullptr;
  object->SetBoxData(VertexBoundsBox(minimum, maximum));

  if (!ReadGeometries(file, *object)) return nullptr;
  if (!ReadChildren(file, kMinPhysicsRecordSize, name, *object, [&] { return ReadPhysicsRecord(file, sections, layerOffset, depth + 1); })) return nullptr;
  ApplyDescription(object, sections[name], layerOffset);
  return object;
}

CPSmartPtr<CPGameObject> CPResourceManager::ReadAnimatedObject(CPDataFile& file, CPDescriptionSections& sections,
                                                               int32_t layerOffset, const std::string& frameName) {
  return ReadAnimatedRecord(file, sections, layerOffset, frameName, 0);
}

CPSmartPtr<CPGameObject> CPResourceManager::ReadAnimatedRecord(CPDataFile& file, CPDescriptionSections& sections,
                                                               int32_t layerOffset, const std::string& frameName,
                                                               int depth) {
  const int32_t start = file.GetPosition();
  if (TooDeep(file, depth)) return nullptr;
  std::string name = ReadName(file);
  ToLower(name);
  Skip(file, kPlacementSize);
  const SPGeometryRecord mass = ReadGeometryRecord(file);
  const SPGeometryRecord box = ReadGeometryRecord(file);
  if (EndsInsideRecord(file, start)) return nullptr;

  CPSmartPtr<CPGameObject> object = new CPGameObject(name);
  if (mass.mass > 0.0f) {
    object->physicData = new CPPhysicData(object.Get());
    object->physicData->SetMassParams(mass.size[0], mass.size[1], mass.size[2], mass.mass);
  }
  object->kind = RENDER_PART_ANIMATED;
  CPSmartPtr<CPAnimatedObject> animated = new CPAnimatedObject();
  animated->SetOwner(object.Get());
  object->renderPart = animated.Get();

  CPSmartPtr<CPAnimation> animation = ReadVertexAnimation(file, name + "&" + m_CurrentFrameFile);
  if (!animation) return nullptr;
  animated->AddAnimation(frameName, animation);
  object->SetBoxData(box.mass > 0.0f ? GeometryBox(box) : animation->GetBox());

  if (!ReadGeometries(file, *object)) return nullptr;
  if (!ReadChildren(file, kMinAnimatedRecordSize, name, *object, [&] { return ReadAnimatedRecord(file, sections, layerOffset, frameName, depth + 1); })) return nullptr;
  ApplyDescription(object, sections[name], layerOffset);
  return object;
}

bool CPResourceManager::ReadAnimationFrame(const CPSmartPtr<CPGameObject>& object, CPDataFile& file,
                                           CPDescriptionSections& sections, int32_t layerOffset,
                                           const std::string& frameName) {
  return ReadFrameRecord(object.Get(), file, sections, layerOffset, frameName, 0);
}

bool CPResourceManager::ReadFrameRecord(CPGameObject* object, CPDataFile& file, CPDescriptionSections& sections,
                                        int32_t layerOffset, const std::string& frameName, int depth) {
  const int32_t start = file.GetPosition();
  if (TooDeep(file, depth)) return false;
  Skip(file, kPlacementSize + 2 * kGeometryRecordSize);
  if (EndsInsideRecord(file, start)) return false;

  if (object) {
    CPSmartPtr<CPAnimation> animation = ReadVertexAnimation(file, object->name + "&" + m_CurrentFrameFile);
    if (!animation) return false;
    if (CPAnimatedObject* animated = object->GetAnimatedObject()) animated->AddAnimation(frameName, animation);
  } else if (!SkipVertexAnimation(file)) {
    // A record without its object is only read past.
    LogPrint(GetLog(), 0, "Object file %s is damaged: the vertex animation at offset %d\n",
             file.GetName().c_str(), start + kPlacementSize + 2 * kGeometryRecordSize);
    return false;
  }

  const std::string owner = object ? object->name : std::string("(none)");
  int32_t count = 0;
  if (!ReadCount(file, "geometries", kGeometryRecordSize, owner, count)) return false;
  Skip(file, count * kGeometryRecordSize);
  if (!ReadCount(file, "children", kMinAnimatedRecordSize, owner, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Stored names are taken as they are: the objects carry the first
    // frame file's names lower-cased.
    const std::string childName = ReadName(file);
    CPSmartPtr<CPGameObject> child = object ? object->GetChild(childName) : nullptr;
    if (!ReadFrameRecord(child.Get(), file, sections, layerOffset, frameName, depth + 1)) return false;
  }
  return true;
}
