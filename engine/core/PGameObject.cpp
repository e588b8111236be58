#include "engine/core/PGameObject.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/PProgram.h"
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
using gfx::D3DXVECTOR3;

namespace {

// Puts a task on the kernel's active list with the given priority. A task
// that was stopped in this pass is still listed until the kernel's next walk
// unlinks it; it is revived where it stands instead of being listed twice
// (which would run it twice per pass).
void RunTask(CPTask* task, int32_t priority) {
  task->SetPriority(priority);
  if (!g_pKernel) return;
  if (!task->IsRunning() && task->IsDead()) {
    const auto& active = g_pKernel->GetActiveTasks();
    if (std::any_of(active.begin(), active.end(),
                    [task](const CPSmartPtr<CPTask>& t) { return t.Get() == task; })) {
      task->Start();
      return;
    }
  }
  g_pKernel->AddTask(task);
}

}  // namespace

bool IsMirroredMatrix(const D3DXMATRIX& m) {
  const D3DXVECTOR3 r1(m._11, m._12, m._13);
  const D3DXVECTOR3 r2(m._21, m._22, m._23);
  const D3DXVECTOR3 r3(m._31, m._32, m._33);
  D3DXVECTOR3 cross;
  gfx::D3DXVec3Cross(&cross, &r1, &r2);
  return gfx::D3DXVec3Dot(&r3, &cross) < 0.0f;
}

void TransformVertex(const SPVertex& in, const D3DXMATRIX& m, SPVertex& out) {
  const SPVertex v = in;  // `in` and `out` may be one record
  out.x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
  out.y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
  out.z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
  out.nx = v.nx * m._11 + v.ny * m._21 + v.nz * m._31;
  out.ny = v.nx * m._12 + v.ny * m._22 + v.nz * m._32;
  out.nz = v.nx * m._13 + v.ny * m._23 + v.nz * m._33;
}

void WriteTriangleIndices(const uint16_t* source, size_t count, bool mirrored, uint16_t baseIndex,
                          uint16_t* destination) {
  const size_t turned = mirrored ? count - count % 3 : 0;
  for (size_t k = 0; k < count; ++k) {
    size_t from = k;
    if (k < turned) from = k % 3 == 1 ? k + 1 : k % 3 == 2 ? k - 1 : k;
    destination[k] = static_cast<uint16_t>(source[from] + baseIndex);
  }
}

CPGameObject::CPGameObject(const std::string& objectName)
    : name(objectName), m_bLauncher(IsLauncher()), m_MainBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)) {
  gfx::D3DXMatrixIdentity(&parentMatrix);
  gfx::D3DXMatrixIdentity(&localMatrix);
  gfx::D3DXMatrixIdentity(&worldMatrix);
  if (m_bLauncher) m_pDescription = std::make_unique<TiXmlDocument>();
}

CPGameObject::~CPGameObject() {
  CPGameObject::RemoveFromScene();
  textureAnimations.clear();
  if (parent) {
    // Only an object whose count was released below its holders' gets here
    // while its parent still lists it; it is already queued, so dropping the
    // parent's entries only lowers its count.
    auto& siblings = parent->children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const CPSmartPtr<CPGameObject>& c) { return c.Get() == this; }),
                   siblings.end());
    if (CPSmartPtr<CPGameObject>* entry = parent->m_ChildMap.Find(name); entry && entry->Get() == this)
      *entry = nullptr;
  }
  for (const auto& child : children)
    if (child) child->parent = nullptr;
  // The animations may still sit in the kernel's list for a pass: they must
  // not move a freed object.
  for (auto& entry : m_Animations)
    if (entry.second) entry.second->target = nullptr;
  if (m_pCurrentAnimation) m_pCurrentAnimation->target = nullptr;
  if (m_bLauncher) DestroyLauncherForm();
}

void CPGameObject::DestroyLauncherForm() {
  if (CPParticleSystemBase* flame = GetParticleSystem()) {
    flame->Stop();
    flame->SetOwner(nullptr);
  }
  // A geometry block or a renderer list may hold the part a little longer:
  // it must not reach back into a freed owner.
  if (CPRenderObject* mesh = GetRenderObject()) mesh->SetOwner(nullptr);
  if (CPAnimatedObject* animated = GetAnimatedObject()) animated->SetOwner(nullptr);
  if (CPLight* light = GetLight()) light->SetOwner(nullptr);
  if (CPSprite* sprite = GetSprite()) sprite->SetOwner(nullptr);
  shadowMaterial = nullptr;
  m_pCar = nullptr;
  physicData = nullptr;
  renderPart = nullptr;
  flameMaterial = nullptr;
  m_ChildMap.Clear();
  m_Lods.clear();
}

std::string CPGameObject::AddressText() const {
  return std::to_string(reinterpret_cast<intptr_t>(this));
}

void CPGameObject::SendToScript(const char* command) {
  if (m_pScript) CPScriptManager::SendCommandByObject(m_pScript, command, AddressText());
}

void CPGameObject::CollectObjects(ObjectList& list) {
  list.emplace_back(this);
  for (const auto& child : children)
    if (child) child->CollectObjects(list);
}

void CPGameObject::TransformVertices() {
  if (verticesFixed) return;
  const size_t count = modelVertices.size();
  if (worldVertices.size() != count) {
    // The two arrays always match in count; records missing from the world
    // array are taken whole from the model.
    const size_t had = std::min(worldVertices.size(), count);
    worldVertices.resize(count);
    std::copy(modelVertices.begin() + had, modelVertices.end(), worldVertices.begin() + had);
  }
  for (size_t i = 0; i < count; ++i) TransformVertex(modelVertices[i], worldMatrix, worldVertices[i]);
}

void CPGameObject::WriteGeometry(SPVertex* vertexOut, uint16_t* indexOut, uint16_t baseIndex) {
  if (worldVertices.empty() && modelVertices.empty()) return;
  TransformVertices();
  // Never more than the caller made room for; the counts differ only while
  // an owner that fixed the world vertices keeps fewer of them.
  const int count = static_cast<int>(std::min(worldVertices.size(), modelVertices.size()));
  if (count == 0) return;

  if (textureAnimationsOn)
    ApplyTextureAnimations(textureAnimations, vertexOut, worldVertices.data(), count);
  else
    std::copy_n(worldVertices.begin(), count, vertexOut);
  WriteTriangleIndices(indices.data(), indices.size(), mirrored, baseIndex, indexOut);
}

void CPGameObject::OnAnimationEnd() {
  SendToScript("animation_end");
}

void CPGameObject::AddToScene(int32_t priority) {
  if (m_bInScene) return;
  m_bInScene = true;
  if (m_pCurrentAnimation) RunTask(m_pCurrentAnimation.Get(), priority);
  if (m_bLauncher) {
    CPParticleSystemBase* flame = GetParticleSystem();
    if (flame && visible && !flame->IsRunning()) RunTask(flame, priority);
  }
  // The game puts children one step after their parent; the launcher keeps
  // a whole tree at one priority.
  const int32_t childPriority = m_bLauncher ? priority : priority + 1;
  for (const auto& child : children)
    if (child) child->AddToScene(childPriority);
  if (m_pScript) {
    // The script's own reference; the script gives it back through the
    // script function Release.
    AddRef();
    if (!m_pScript->IsRunning()) RunTask(m_pScript.Get(), priority);
    SendToScript("add_object");
  }
}

void CPGameObject::RemoveFromScene() {
  if (!m_bInScene) return;
  m_bInScene = false;
  if (m_bLauncher)
    if (CPParticleSystemBase* flame = GetParticleSystem()) flame->Stop();
  if (m_pCurrentAnimation) m_pCurrentAnimation->Stop();
  for (const auto& child : children)
    if (child) child->RemoveFromScene();
  SendToScript("delete_object");
}

void CPGameObject::UpdateTransform() {
  if (m_bLauncher) {
    UpdateLauncherTransform();
    return;
  }
  if (!placed) return;
  worldMatrix = localMatrix * parentMatrix;
  mirrored = IsMirroredMatrix(worldMatrix);

  for (const auto& part : parts) {
    part->worldMatrix = worldMatrix;
    part->Update();
  }
  boundingBox.SetFromObbs(parts);

  for (const auto& child : children) {
    if (!child) continue;
    child->verticesFixed = false;
    child->parentMatrix = worldMatrix;
    child->placed = true;
    child->UpdateTransform();
    boundingBox.Merge(child->boundingBox);
  }
}

void CPGameObject::Place(const D3DXMATRIX& local) {
  if (m_bLauncher) {
    localMatrix = local;
    m_bLocalPlaced = true;
    updated = false;
    m_bDirty = true;
    UpdateTransform();
    return;
  }
  localMatrix = local;
  verticesFixed = false;
  placed = true;
  UpdateTransform();
}

void CPGameObject::PlaceInParent(const D3DXMATRIX& parent) {
  parentMatrix = parent;
  if (m_bLauncher) {
    updated = false;
    m_bDirty = true;
  } else {
    verticesFixed = false;
    placed = true;
  }
  UpdateTransform();
}

void CPGameObject::AddChild(CPSmartPtr<CPGameObject> child) {
  if (!child || child.Get() == this) return;
  child->parent = this;
  if (m_bLauncher) m_ChildMap[child->name] = child;
  children.push_back(std::move(child));
}

CPSmartPtr<CPGameObject> CPGameObject::GetRoot() {
  CPGameObject* object = this;
  while (!object->m_pScript && object->parent) object = object->parent;
  return object;
}

void CPGameObject::AddAnimation(const std::string& animationName, CPSmartPtr<CPPartAnimation> animation) {
  m_bHasAnimations = true;
  staticGeometry = false;
  m_Animations[animationName] = animation;
  if (animationName == "idle" && animation) {
    m_pCurrentAnimation = animation;
    animation->loop = true;
  }
}

void CPGameObject::SetAnimation(const std::string& animationName) {
  if (m_pCurrentAnimation) m_pCurrentAnimation->Stop();
  const CPSmartPtr<CPPartAnimation>* found = m_Animations.Find(animationName);
  m_pCurrentAnimation = found ? *found : nullptr;
  if (m_bInScene && m_pCurrentAnimation) {
    m_pCurrentAnimation->Restart(0.0f);
    RunTask(m_pCurrentAnimation.Get(), 150);
  }
  for (const auto& child : children)
    if (child) child->SetAnimation(animationName);
}

void CPGameObject::ClearStaticGeometry() {
  staticGeometry = false;
  for (const auto& child : children)
    if (child) child->ClearStaticGeometry();
}

void CPGameObject::SetScript(CPSmartPtr<CPLuaScript> script) {
  if (m_bLauncher && !script) return;
  ClearStaticGeometry();
  m_pScript = std::move(script);
}

CPSmartPtr<CPMaterial> CPGameObject::GetMaterial() const {
  return m_pMaterial;
}

void CPGameObject::SetMaterial(CPSmartPtr<CPMaterial> material) {
  m_pMaterial = std::move(material);
}

CPSmartPtr<CPLuaScript> CPGameObject::GetScript() const {
  return m_pScript;
}

void CPGameObject::CloneFrom(CPSmartPtr<CPGameObject> prototype) {
  if (!prototype || prototype.Get() == this) return;
  const CPGameObject& p = *prototype;

  if (m_bLauncher) {
    m_MainBox = p.m_MainBox;
    m_RenderBox = p.m_RenderBox;
    kind = p.kind;
    if (m_pDescription && p.m_pDescription) *m_pDescription = *p.m_pDescription;
    CloneRenderPart(p);
  } else {
    modelVertices = p.modelVertices;
    worldVertices = p.worldVertices;
    indices = p.indices;
    m_pMaterial = p.m_pMaterial;
  }

  // Whole boxes: a launcher box placed off its owner's origin (a car body's
  // box standing on the ground) keeps its placement, or the clone's box
  // would sit round the clone's origin while its body draws above it.
  for (const auto& part : p.parts)
    if (part) parts.emplace_back(new CPObb(*part));

  for (const auto& entry : p.m_Animations) {
    if (!entry.second) continue;
    CPSmartPtr<CPPartAnimation> copy(new CPPartAnimation);
    copy->CopyFrom(entry.second);
    copy->target = this;
    AddAnimation(entry.first, copy);
  }

  for (const auto& protoChild : p.children) {
    if (!protoChild) continue;
    CPSmartPtr<CPGameObject> child(new CPGameObject(protoChild->name));
    child->parent = this;
    child->CloneFrom(protoChild);
    AddChild(child);
  }

  parentMatrix = p.parentMatrix;
  localMatrix = p.localMatrix;
  worldMatrix = p.worldMatrix;
  name = p.name;
  visible = p.visible;
  staticGeometry = p.staticGeometry;
  m_pScript = p.m_pScript;
  if (m_bLauncher) {
    CloneLauncherForm(p);
  } else {
    textureAnimationsOn = p.textureAnimationsOn;
    CloneTextureAnimations(p.textureAnimations, textureAnimations);
    verticesFixed = false;
    placed = true;
    mirrored = p.mirrored;
  }
  UpdateTransform();
}

bool CPGameObject::IntersectSegment(CPRayQuery& query) {
  if (m_bLauncher && query.ignored == this) return false;
  if (!collision) return false;
  if (!boundingBox.IntersectsSegment(query.origin, query.direction, query.distance)) return false;

  bool partHit = false;
  for (const auto& part : parts)
    if (part->IntersectRay(query.origin, query.direction, query.distance, query.hitPlane)) partHit = true;
  if (partHit) {
    query.hitObject = this;
    query.hitRoot = GetRoot();
  }
  bool hit = partHit;
  for (const auto& child : children)
    if (child && child->IntersectSegment(query)) hit = true;
  return hit;
}

bool CPGameObject::ContainsPoint(const D3DXVECTOR3& point) {
  if (!collision || !boundingBox.ContainsPoint(point)) return false;
  for (const auto& part : parts)
    if (part->ContainsPoint(point)) return true;
  for (const auto& child : children)
    if (child && child->ContainsPoint(point)) return true;
  return false;
}
