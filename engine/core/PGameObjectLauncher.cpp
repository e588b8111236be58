// The launcher's form of the game object: placement by position and
// rotation, levels of detail, the child map, the boxes, the render part by
// kind, descriptions and the racing world's slots.
#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PAbstractObject.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PCreatureHooks.h"
#include "engine/scene/PParticleSystemBase.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

// LOD entries from index 1 on get the same position; entry 0 is skipped. Clearing m_bLocalPlaced
// makes the next UpdateLauncherTransform rebuild localMatrix from position and rotation, and
// m_bDirty makes that update run at all.
void CPGameObject::SetPosition(const D3DXVECTOR3& point) {
  for (size_t i = 1; i < m_Lods.size(); ++i)
    if (CPGameObject* lod = GetLodObject(i)) lod->SetPosition(point);
  m_Position = point;
  m_bLocalPlaced = false;
  updated = false;
  m_bDirty = true;
  if (physicData) physicData->SetBodyPosition(point);
}

// Same steps as SetPosition, for the rotation: LOD entries from index 1, the stored quaternion,
// the flags that force a rebuild, then the physics body.
void CPGameObject::SetRotation(const D3DXQUATERNION& rotation) {
  for (size_t i = 1; i < m_Lods.size(); ++i)
    if (CPGameObject* lod = GetLodObject(i)) lod->SetRotation(rotation);
  m_Rotation = rotation;
  m_bLocalPlaced = false;
  updated = false;
  m_bDirty = true;
  if (physicData) physicData->SetBodyRotation(rotation);
}

// Sets position and rotation together with the same flags as the two setters, but leaves
// physicData untouched.
void CPGameObject::TakeBodyPose(const D3DXVECTOR3& point, const D3DXQUATERNION& rotation) {
  for (size_t i = 1; i < m_Lods.size(); ++i)
    if (CPGameObject* lod = GetLodObject(i)) lod->TakeBodyPose(point, rotation);
  m_Position = point;
  m_Rotation = rotation;
  m_bLocalPlaced = false;
  updated = false;
  m_bDirty = true;
}

// An entry for this object itself keeps only the self flag and no pointer; GetLodObject turns that
// flag back into this. Entries keep call order, so the first call fills index 0, which the
// placement methods skip.
void CPGameObject::AddLod(CPGameObject* object, int32_t distance) {
  SPLodEntry entry;
  entry.self = object == this;
  if (!entry.self) entry.object = object;
  entry.distance = distance;
  m_Lods.push_back(std::move(entry));
}

// An index at or past the end gives null, and so does an entry with a null object.
CPGameObject* CPGameObject::GetLodObject(size_t i) const {
  if (i >= m_Lods.size()) return nullptr;
  return m_Lods[i].self ? const_cast<CPGameObject*>(this) : m_Lods[i].object.Get();
}

// Returns at once unless something marked the object dirty. worldMatrix must be final before
// parts, boxes and children read it, and children must be updated before their boxes are merged
// into this one's.
void CPGameObject::UpdateLauncherTransform() {
  if (!m_bDirty) return;
  for (size_t i = 1; i < m_Lods.size(); ++i)
    if (CPGameObject* lod = GetLodObject(i)) lod->UpdateTransform();

  // When m_bLocalPlaced is set, the existing localMatrix is kept. With D3DX row vectors a point is
  // rotated first, then moved: position (1, 2, 3) with the identity quaternion gives a last row of
  // (1, 2, 3, 1).
  if (!m_bLocalPlaced) {
    D3DXMATRIX rotation, translation;
    gfx::D3DXMatrixRotationQuaternion(&rotation, &m_Rotation);
    gfx::D3DXMatrixTranslation(&translation, m_Position.x, m_Position.y, m_Position.z);
    localMatrix = rotation * translation;
  }
  worldMatrix = localMatrix * parentMatrix;

  for (const auto& part : parts) {
    part->worldMatrix = part->localMatrix * worldMatrix;
    part->Update();
  }
  m_MainBox.worldMatrix = m_MainBox.localMatrix * worldMatrix;
  m_MainBox.Update();
  m_RenderBox.SetFromObb(m_MainBox);
  boundingBox.SetFromObbs(parts);

  // Each child is forced to rebuild under this object's new world matrix, even if its own pose did
  // not change.
  for (const auto& child : children) {
    if (!child) continue;
    child->updated = false;
    child->parentMatrix = worldMatrix;
    child->m_bDirty = true;
    child->UpdateTransform();
    boundingBox.Merge(child->boundingBox);
    m_RenderBox.MergeRender(child->m_RenderBox);
  }
  if (shadow) m_RenderBox.Refit();
  m_RenderBox.UpdateCentre();
  updated = true;
  m_bDirty = false;
  // A mesh render part gets the final world matrix, so it draws where the object now stands.
  if (kind == RENDER_PART_MESH)
    if (CPRenderObject* mesh = GetRenderObject()) mesh->worldMatrix = worldMatrix;
}

// Depth-first: this object's own map first, then each child in order; the first hit wins, and null
// comes back when no object below holds the name.
CPSmartPtr<CPGameObject> CPGameObject::FindChild(const std::string& childName) const {
  // An entry, even an empty one, ends the search here.
  if (const CPSmartPtr<CPGameObject>* entry = m_ChildMap.Find(childName)) return *entry;
  for (const auto& child : children) {
    if (!child) continue;
    if (CPSmartPtr<CPGameObject> found = child->FindChild(childName)) return found;
  }
  return nullptr;
}

// operator[] inserts an empty pointer for a missing name; after that, FindChild on this object
// stops at that entry and returns null without searching the children.
CPSmartPtr<CPGameObject> CPGameObject::GetChild(const std::string& childName) {
  return m_ChildMap[childName];
}

void CPGameObject::SetBoxData(const CPObb& box) {
  m_MainBox = box;
  m_RenderBox.SetFromObb(m_MainBox);
}

// Only an animated part takes the request, but every non-null child gets it whatever its kind, so
// the request reaches the whole subtree.
void CPGameObject::SetAnimation(const SPAnimationRequest& request, bool restart) {
  if (kind == RENDER_PART_ANIMATED)
    if (CPAnimatedObject* animated = GetAnimatedObject()) animated->SetAnimation(request, restart);
  for (const auto& child : children)
    if (child) child->SetAnimation(request, restart);
}

// The script hears of the damage only when quiet is false; the creature's Die is called in either
// case and is given quiet itself.
void CPGameObject::Damage(const D3DXVECTOR3& hitPoint, const D3DXVECTOR3& hitDirection, float amount,
                          int32_t extra, bool quiet) {
  if (m_pScript && !quiet) {
    char text[64];
    // The amount is sent with two decimals, so 7.5 becomes "7.50"; 64 bytes hold that text for any
    // float.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(amount));
    CPScriptManager::SendCommandByObject(m_pScript, "damage", text);
  }
  if (creatureAI) creatureAI->Die(hitPoint, hitDirection, amount, extra, quiet);
}

// A flameType of zero or more means a flame is still to be made. After one attempt it becomes
// kNoFlame, whether or not a flame was found, and children are visited in every case.
void CPGameObject::StartFlame(bool flag) {
  if (flameType >= 0) {
    CPSmartPtr<CPParticleSystemBase> flame = g_pFlameSource ? g_pFlameSource->CloneFlame(flameType) : nullptr;
    if (flame) {
      flame->SetPriority(kFlamePriority);
      if (g_pKernel) g_pKernel->AddTask(flame.Get());
      // The particle system gets a holder object as a child, so the child update carries this
      // object's world matrix to it.
      CPSmartPtr<CPGameObject> holder = new CPGameObject("flame");
      holder->kind = RENDER_PART_PARTICLES;
      holder->renderPart = flame.Get();
      flame->SetOwner(holder.Get());
      AddChild(holder);
    } else {
      LogPrint(GetLog(), 0, "Object \"%s\": no flame of type %d to start\n", name.c_str(), flameType);
    }
    // Same steps as SetPosition at the current position, but m_bLocalPlaced is left alone; the
    // transform update that follows places the new child at once.
    for (size_t i = 1; i < m_Lods.size(); ++i)
      if (CPGameObject* lod = GetLodObject(i)) lod->SetPosition(m_Position);
    updated = false;
    m_bDirty = true;
    if (physicData) physicData->SetBodyPosition(m_Position);
    UpdateTransform();
    flameType = kNoFlame;
  }
  for (const auto& child : children)
    if (child) child->StartFlame(flag);
}

// Only mesh and animated parts take flameMaterial; lights, sprites and particles are passed over,
// yet their children still get the call.
void CPGameObject::ApplyMaterial() {
  if (flameMaterial) {
    if (kind == RENDER_PART_MESH) {
      if (CPRenderObject* mesh = GetRenderObject()) mesh->SetMaterial(flameMaterial);
    } else if (kind == RENDER_PART_ANIMATED) {
      if (CPAnimatedObject* animated = GetAnimatedObject()) animated->SetMaterial(flameMaterial);
    }
  }
  for (const auto& child : children)
    if (child) child->ApplyMaterial();
}

// The path is kDescriptionFolder, a backslash, then descriptionName. Each failure is logged with
// the object's name and the path, and false is returned.
bool CPGameObject::LoadDescription() {
  const std::string path = std::string(kDescriptionFolder) + "\\" + descriptionName;
  CPDataFile file(path);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Object \"%s\": description %s cannot be read\n", name.c_str(), path.c_str());
    return false;
  }
  if (!ParseDescription(file.GetData(), file.GetSize())) {
    LogPrint(GetLog(), 0, "Object \"%s\": description %s is not XML: %s (line %d)\n", name.c_str(),
             path.c_str(), m_pDescription ? m_pDescription->ErrorDesc() : "no document",
             m_pDescription ? m_pDescription->ErrorRow() : 0);
    return false;
  }
  return true;
}

// Earlier content and errors are cleared first, so a failed parse leaves no old tree. A negative
// size reads as empty, and because c_str hands the text over, parsing ends at the first zero byte.
bool CPGameObject::ParseDescription(const uint8_t* data, int32_t size) {
  if (!m_pDescription) m_pDescription = std::make_unique<TiXmlDocument>();
  m_pDescription->Clear();
  m_pDescription->ClearError();
  // TinyXML reads a text that ends with a zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0);
  m_pDescription->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  return !m_pDescription->Error();
}

void CPGameObject::AnimateCreature() {
  if (creatureAI) creatureAI->Animate();
}

void CPGameObject::UpdateCreature() {
  if (creatureAI) creatureAI->Update();
}

// Unlike the getters below, this one ignores kind and only tests the type.
CPRenderPart* CPGameObject::GetRenderPart() const {
  return dynamic_cast<CPRenderPart*>(renderPart.Get());
}

// Each typed getter gives null when kind names another part or when the part is not of that type.
CPRenderObject* CPGameObject::GetRenderObject() const {
  return kind == RENDER_PART_MESH ? dynamic_cast<CPRenderObject*>(renderPart.Get()) : nullptr;
}

CPAnimatedObject* CPGameObject::GetAnimatedObject() const {
  return kind == RENDER_PART_ANIMATED ? dynamic_cast<CPAnimatedObject*>(renderPart.Get()) : nullptr;
}

CPLight* CPGameObject::GetLight() const {
  return kind == RENDER_PART_LIGHT ? dynamic_cast<CPLight*>(renderPart.Get()) : nullptr;
}

CPSprite* CPGameObject::GetSprite() const {
  return kind == RENDER_PART_SPRITE ? dynamic_cast<CPSprite*>(renderPart.Get()) : nullptr;
}

CPParticleSystemBase* CPGameObject::GetParticleSystem() const {
  return kind == RENDER_PART_PARTICLES ? dynamic_cast<CPParticleSystemBase*>(renderPart.Get()) : nullptr;
}

CPSmartPtr<CPAbstractObject> CPGameObject::GetCar() const {
  return m_pCar;
}

void CPGameObject::SetCar(CPSmartPtr<CPAbstractObject> car) {
  m_pCar = std::move(car);
}

// Works from this object's kind, while p's getters check p's kind, so differing kinds copy
// nothing. renderPart is reset first, so any case that finds no source leaves it null.
void CPGameObject::CloneRenderPart(const CPGameObject& p) {
  renderPart = nullptr;
  switch (kind) {
    case RENDER_PART_MESH:
      if (CPRenderObject* source = p.GetRenderObject()) {
        CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(this);
        mesh->CopyFrom(source);
        // The copy would take the prototype's owner and be drawn where the
        // prototype stands.
        mesh->SetOwner(this);
        renderPart = mesh.Get();
      }
      break;
    case RENDER_PART_ANIMATED:
      if (CPAnimatedObject* source = p.GetAnimatedObject()) {
        CPSmartPtr<CPAnimatedObject> animated = new CPAnimatedObject();
        animated->CopyFrom(source);
        animated->SetOwner(this);
        renderPart = animated.Get();
      }
      break;
    case RENDER_PART_LIGHT:
      if (CPLight* source = p.GetLight()) {
        CPSmartPtr<CPLight> light = new CPLight();
        light->SetOwner(this);
        // A light copies only its light settings from the source.
        light->light = source->light;
        renderPart = light.Get();
      }
      break;
    case RENDER_PART_SPRITE:
      if (CPSprite* source = p.GetSprite()) {
        CPSmartPtr<CPSprite> sprite = new CPSprite(source->GetHalfSize());
        sprite->SetOwner(this);
        sprite->CopyFrom(*source);
        renderPart = sprite.Get();
      }
      break;
    case RENDER_PART_PARTICLES:
      if (CPParticleSystemBase* source = p.GetParticleSystem()) {
        CPSmartPtr<CPParticleSystemBase> system = source->CloneSystem();
        // A null clone leaves renderPart null.
        if (system) system->SetOwner(this);
        renderPart = system.Get();
      }
      break;
    default:
      break;
  }
}

// Copies pose, materials, flame type and shadow, then marks the object for a rebuild; the render
// part, children and LODs come from other calls such as CloneRenderPart.
void CPGameObject::CloneLauncherForm(const CPGameObject& p) {
  shadowMaterial = p.shadowMaterial;
  flameMaterial = p.flameMaterial;
  flameType = p.flameType;
  m_Position = p.m_Position;
  m_Rotation = p.m_Rotation;
  updated = false;
  m_bDirty = true;
  shadow = p.shadow;
  // When p has a physics body, this object gets a new one of its own with p's settings; otherwise
  // physicData is left as it was.
  if (p.physicData) {
    physicData = new CPPhysicData(this);
    physicData->CopySettingsFrom(*p.physicData);
  }
}
