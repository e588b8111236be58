/*
 * Fills the render part's buffers for a static or rigid mesh. WriteVertices rebuilds the world
 * copy through UpdateWorldVertices only while the owner's updated flag is set, and clears that
 * flag. It then writes the world vertices, through the texture animations when they are on, and
 * the indices shifted by the base. UpdateWorldVertices also carries the damage parts' boxes of a
 * deformable mesh along with the owner. CopyFrom takes over another part's mesh and, for a baked
 * part, registers the source's cache name again to get a record of its own.
 */
#include "engine/scene/PRenderObject.h"

#include <algorithm>

#include "engine/core/PGameObject.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"

using gfx::D3DXMATRIX;

CPRenderObject::CPRenderObject(CPGameObject* owner) : m_pOwner(owner) {
  // The copy of the owner's matrix starts as identity until the owner's first transform update
  // overwrites it.
  gfx::D3DXMatrixIdentity(&worldMatrix);
}

CPRenderObject::~CPRenderObject() = default;

void CPRenderObject::WriteVertices(SPVertex* vertexOut, uint16_t* indexOut, uint16_t baseIndex) {
  if (m_bBaked) return;
  // Never more than the counts promised the caller.
  const int n = static_cast<int>(std::min(worldVertices.size(), modelVertices.size()));
  // An empty mesh returns before the flag is looked at, so the owner stays marked as moved until a
  // write that has vertices.
  if (n == 0) return;
  if (m_pOwner && m_pOwner->updated) {
    UpdateWorldVertices();
    // Clearing the flag here makes the rebuild run once per move; a second write before the owner
    // moves again reuses the world copy as it stands.
    m_pOwner->updated = false;
  }
  if (modifiersOn)
    ApplyTextureAnimations(modifiers, vertexOut, worldVertices.data(), n);
  else
    std::copy_n(worldVertices.begin(), n, vertexOut);
  // The sum is cast back to 16 bits: index 3 with base 100 becomes 103, and 65530 with base 10
  // wraps to 4.
  for (size_t i = 0; i < indices.size(); ++i) indexOut[i] = static_cast<uint16_t>(indices[i] + baseIndex);
}

void CPRenderObject::WriteIndices(uint8_t* destination, uint16_t& first, uint16_t& final) {
  // With nothing to write, `first` and `final` keep whatever the caller put in them.
  if (worldVertices.empty() || indices.empty()) return;
  // Two bytes per index, copied as stored, without any base added.
  std::copy_n(reinterpret_cast<const uint8_t*>(indices.data()), indices.size() * sizeof(uint16_t),
              destination);
  first = indices.front();
  final = indices.back();
}

void CPRenderObject::UpdateWorldVertices() {
  if (m_bBaked || !m_pOwner) return;
  const D3DXMATRIX& w = m_pOwner->worldMatrix;
  const size_t n = std::min(worldVertices.size(), modelVertices.size());
  for (size_t i = 0; i < n; ++i) {
    TransformVertex(modelVertices[i], w, worldVertices[i]);
    // The colour is taken from the model vertex, so a colour change made on the model vertices
    // reaches the world copy at the next rebuild.
    worldVertices[i].diffuse = modelVertices[i].diffuse;
  }
  if (!m_bDeformable) return;
  for (SPDamagePart& part : m_DamageParts) {
    // A part that has taken its full damage stays where it was last hit.
    if (part.damage >= kDamageLimit) continue;
    // Local matrix first, then the owner's world matrix, so the box sits in the owner's frame.
    part.box.worldMatrix = part.box.localMatrix * w;
    part.box.Update();
  }
}

void CPRenderObject::TransformVertices(const D3DXMATRIX& m) {
  for (SPVertex& v : modelVertices) TransformVertex(v, m, v);
}

void CPRenderObject::CopyFrom(CPSmartPtr<CPRenderObject> source) {
  // A null source or a copy onto itself leaves the object untouched.
  if (!source || source.Get() == this) return;
  const CPRenderObject& s = *source;
  m_pOwner = s.m_pOwner;
  modelVertices = s.modelVertices;
  worldVertices = s.worldVertices;
  indices = s.indices;
  m_pMaterial = s.m_pMaterial;
  SetBaked(s.IsBaked());
  if (IsBaked()) {
    // Registering the source's name again shares its record while the
    // cache holds it, and makes a new one after the cache was cleared.
    cacheName = s.cacheName;
    // Without a renderer, the source's record is shared as it is.
    CPRender* render = GetRender();
    cacheEntry = render ? render->GetMesh(cacheName, modelVertices.data(), indices.data(), GetVertexCount(),
                                          GetIndexCount())
                        : s.cacheEntry;
  }
  modifiersOn = s.modifiersOn;
  CloneTextureAnimations(s.modifiers, modifiers);
}
