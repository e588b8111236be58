#include "engine/render/PRenderBlock.h"

#include <algorithm>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PSprite.h"

CPRenderBlock::CPRenderBlock() : m_bLauncher(IsLauncher()) {}

CPRenderBlock::~CPRenderBlock() {
  m_Frame.clear();
  m_Cache.clear();
  m_pBuffer = nullptr;
}

bool CPRenderBlock::CreateBuffers(int flag, int vertexCapacity, int indexCapacity) {
  m_pBuffer = new CPIVertexBuffer();
  return KeepBufferIf(m_pBuffer->Create(flag, vertexCapacity, indexCapacity));
}

bool CPRenderBlock::KeepBufferIf(bool made) {
  if (!made) m_pBuffer = nullptr;
  return made;
}

CPIVBlock* CPRenderBlock::FrameBlock(CPMaterial* material) {
  SPEntry& entry = m_Cache[material];
  if (!entry.block) {
    entry.block = new CPIVBlock(m_pBuffer.Get());
    entry.material = material;
  }
  if (!entry.inFrame) {
    entry.inFrame = true;
    m_Frame.push_back(&entry);
  }
  return entry.block.Get();
}

bool CPRenderBlock::CreateRing(int count, int vertexCapacity, int indexCapacity, bool noDiscard) {
  m_pBuffer = new CPIVertexBuffer();
  return KeepBufferIf(m_pBuffer->CreateRing(count, vertexCapacity, indexCapacity, noDiscard));
}

void CPRenderBlock::AddObject(CPSmartPtr<CPGameObject> object) {
  if (!object || !object->visible) return;
  if (!m_bLauncher) {
    if (!m_pBuffer) return;
    CPMaterial* material = object->GetMaterial().Get();
    if (!material) return;
    FrameBlock(material)->AddPart(std::move(object));
    return;
  }
  switch (object->kind) {
    case RENDER_PART_MESH:
    case RENDER_PART_ANIMATED:
    case RENDER_PART_SPRITE: {
      CPRenderObject* mesh = object->GetRenderObject();
      if (m_pBuffer && m_pBuffer->GetRingCount() > 0) {
        // Over a ring only meshes are drawn, from where they were merged;
        // what changes every frame has no place here.
        if (mesh && !mesh->IsBaked()) FileMerged(mesh);
        return;
      }
      // A mesh merged into the static ring draws from there.
      if (m_pMerged && mesh && m_pMerged->HoldsMerged(mesh)) {
        m_pMerged->FileMerged(mesh);
        return;
      }
      CPRenderPart* part = object->GetRenderPart();
      if (!part) return;
      CPMaterial* material = part->GetMaterial().Get();
      if (!material) return;
      FrameBlock(material)->AddPart(CPSmartPtr<CPRenderPart>(part));
      return;
    }
    case RENDER_PART_LIGHT:
      if (CPLight* light = object->GetLight()) {
        // The light moves to its owner even when the list is full.
        const gfx::D3DLIGHT9* record = light->Update();
        if (CPRender* render = GetRender()) render->AddLight(*record);
      }
      return;
    default:
      return;
  }
}

void CPRenderBlock::AddRenderPart(CPSmartPtr<CPRenderPart> part) {
  if (!m_bLauncher || !part) return;
  CPMaterial* material = part->GetMaterial().Get();
  if (!material) return;
  FrameBlock(material)->AddPart(std::move(part));
}

void CPRenderBlock::AddObjectTree(CPSmartPtr<CPGameObject> object) {
  if (!object) return;
  if (m_bLauncher && m_bStaticOnly && !object->staticGeometry) return;
  AddObject(object);
  if (!object->visible) return;
  for (const auto& child : object->children) AddObjectTree(child);
}

void CPRenderBlock::MergeObject(CPSmartPtr<CPGameObject> object) {
  if (!object || !object->visible || !object->staticGeometry || !m_pBuffer) return;
  // A baked mesh draws from the mesh cache: merging it would reserve room
  // it never writes.
  CPRenderObject* mesh = object->GetRenderObject();
  if (mesh && !mesh->IsBaked() && m_pBuffer->WritePart(mesh)) m_Merged.emplace_back(mesh);
}

bool CPRenderBlock::HoldsMerged(const CPRenderObject* mesh) const {
  return m_pBuffer && m_pBuffer->GetRingCount() > 0 && m_pBuffer->FindPart(mesh) >= 0;
}

void CPRenderBlock::FileMerged(CPRenderObject* mesh) {
  CPMaterial* material = mesh->GetMaterial().Get();
  if (!material) return;
  CPIVBlock* block = FrameBlock(material);
  block->AddPart(CPSmartPtr<CPRenderPart>(mesh));
  // The block's indices are laid out again at the next flush.
  block->written = false;
  m_bDirty = true;
}

void CPRenderBlock::MergeObjectTree(CPSmartPtr<CPGameObject> object) {
  if (!object) return;
  MergeObject(object);
  if (!object->visible) return;
  for (const auto& child : object->children) MergeObjectTree(child);
  // A copy: merging may not change the list, but it is the object's own.
  std::vector<CPSmartPtr<CPGameObject>> lods;
  for (size_t i = 1; i < object->GetLodCount(); ++i) lods.emplace_back(object->GetLodObject(i));
  for (const auto& lod : lods) MergeObjectTree(lod);
}

void CPRenderBlock::Flush() {
  if (!m_bDirty) return;
  m_bDirty = false;
  if (!m_pBuffer) return;
  if (m_pBuffer->GetRingCount() > 0) {
    // Tried again next frame: the merged geometry is still wanted.
    if (!FlushMerged()) m_bDirty = true;
    return;
  }
  // Only the room this frame's unwritten blocks take is locked, so only
  // that much is sent to the device.
  int64_t vertices = 0, indices = 0;
  for (const SPEntry* entry : m_Frame) {
    if (entry->block->written) continue;
    vertices += std::max(entry->block->vertexCount, 0);
    indices += std::max(entry->block->indexCount, 0);
  }
  if (vertices == 0 && indices == 0) return;
  const int lockVertices = static_cast<int>(std::min<int64_t>(vertices, m_pBuffer->GetVertexCapacity()));
  const int lockIndices = static_cast<int>(std::min<int64_t>(indices, m_pBuffer->GetIndexCapacity()));
  m_pBuffer->Lock(lockVertices, lockIndices);
  for (SPEntry* entry : m_Frame)
    if (!entry->block->written) m_pBuffer->WriteBlock(entry->block.Get());
  m_pBuffer->Unlock();
}

bool CPRenderBlock::FlushMerged() {
  CPIVertexBuffer& ring = *m_pBuffer;
  // Only meshes keep their vertices where they were merged: a sprite or an
  // animated mesh changes every frame.
  auto mergeable = [](const CPSmartPtr<CPRenderPart>& part) -> CPRenderObject* {
    auto* mesh = dynamic_cast<CPRenderObject*>(part.Get());
    return mesh && !mesh->IsBaked() ? mesh : nullptr;
  };
  // After a device loss the ring is empty: what was merged is merged again.
  std::vector<CPRenderObject*> missing;
  for (const auto& mesh : m_Merged)
    if (ring.FindPart(mesh.Get()) < 0) missing.push_back(mesh.Get());
  for (const SPEntry* entry : m_Frame)
    for (const auto& part : entry->block->GetRenderParts())
      if (CPRenderObject* mesh = mergeable(part); mesh && ring.FindPart(mesh) < 0) missing.push_back(mesh);
  if (!missing.empty()) {
    if (!ring.Lock(0, 0, true, -1)) return false;
    for (CPRenderObject* mesh : missing)
      if (ring.WritePart(mesh) && !std::count(m_Merged.begin(), m_Merged.end(), mesh))
        m_Merged.emplace_back(mesh);
    ring.Unlock(true);
  }

  int64_t indices = 0;
  for (const SPEntry* entry : m_Frame)
    for (const auto& part : entry->block->GetRenderParts())
      if (CPRenderObject* mesh = mergeable(part)) indices += static_cast<int64_t>(mesh->indices.size());
  if (indices == 0) return true;
  if (!ring.Lock(0, static_cast<int>(std::min<int64_t>(indices, ring.GetIndexCapacity())), false, -1))
    return false;
  for (SPEntry* entry : m_Frame) {
    CPIVBlock& block = *entry->block;
    block.firstIndex = ring.GetIndicesWritten();
    for (const auto& part : block.GetRenderParts())
      if (CPRenderObject* mesh = mergeable(part))
        ring.WriteMergedIndices(mesh, mesh->indices.data(), static_cast<int32_t>(mesh->indices.size()));
    // The indices point anywhere into what was merged.
    block.firstVertex = 0;
    block.vertexCount = ring.GetMergedVertices();
    block.indexCount = ring.GetIndicesWritten() - block.firstIndex;
    block.written = true;
  }
  ring.Unlock(false);
  return true;
}

void CPRenderBlock::Submit() {
  CPRender* render = GetRender();
  if (!render) return;
  render->AddRenderBlock(this);
  for (SPEntry* entry : m_Frame) entry->material->AddBlock(entry->block.Get());
}

void CPRenderBlock::Clear() {
  m_bDirty = true;
  for (SPEntry* entry : m_Frame) {
    entry->block->Clear();
    entry->inFrame = false;
  }
  m_Frame.clear();
}

CPIVBlock* CPRenderBlock::GetFrameBlock(CPMaterial* material) const {
  auto it = m_Cache.find(material);
  return it != m_Cache.end() && it->second.inFrame ? it->second.block.Get() : nullptr;
}

CPIVBlock* CPRenderBlock::GetCachedBlock(CPMaterial* material) const {
  auto it = m_Cache.find(material);
  return it != m_Cache.end() ? it->second.block.Get() : nullptr;
}
