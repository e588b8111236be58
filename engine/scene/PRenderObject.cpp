#include "engine/scene/PRenderObject.h"

#include <algorithm>

#include "Render/PMaterial.h"
#include "engine/core/PGameObject.h"

using gfx::D3DXMATRIX;

CPRenderObject::CPRenderObject(CPGameObject* owner) : m_pOwner(owner) {
  gfx::D3DXMatrixIdentity(&worldMatrix);
}

CPRenderObject::~CPRenderObject() = default;

void CPRenderObject::WriteVertices(SPVertex* vertexOut, uint16_t* indexOut, uint16_t baseIndex) {
  if (m_bBaked) return;
  // Never more than the counts promised the caller.
  const int n = static_cast<int>(std::min(worldVertices.size(), modelVertices.size()));
  if (n == 0) return;
  if (m_pOwner && m_pOwner->updated) {
    UpdateWorldVertices();
    m_pOwner->updated = false;
  }
  if (modifiersOn)
    ApplyTextureAnimations(modifiers, vertexOut, worldVertices.data(), n);
  else
    std::copy_n(worldVertices.begin(), n, vertexOut);
  for (size_t i = 0; i < indices.size(); ++i) indexOut[i] = static_cast<uint16_t>(indices[i] + baseIndex);
}

void CPRenderObject::WriteIndices(uint8_t* destination, uint16_t& first, uint16_t& final) {
  if (worldVertices.empty() || indices.empty()) return;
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
    const SPVertex& in = modelVertices[i];
    SPVertex& out = worldVertices[i];
    out.x = in.x * w._11 + in.y * w._21 + in.z * w._31 + w._41;
    out.y = in.x * w._12 + in.y * w._22 + in.z * w._32 + w._42;
    out.z = in.x * w._13 + in.y * w._23 + in.z * w._33 + w._43;
    out.nx = in.nx * w._11 + in.ny * w._21 + in.nz * w._31;
    out.ny = in.nx * w._12 + in.ny * w._22 + in.nz * w._32;
    out.nz = in.nx * w._13 + in.ny * w._23 + in.nz * w._33;
    out.diffuse = in.diffuse;
  }
  if (!m_bDeformable) return;
  for (SPDamagePart& part : m_DamageParts) {
    // A part that has taken its full damage stays where it was last hit.
    if (part.damage >= kDamageLimit) continue;
    part.box.worldMatrix = part.box.localMatrix * w;
    part.box.Update();
  }
}

void CPRenderObject::TransformVertices(const D3DXMATRIX& m) {
  for (SPVertex& v : modelVertices) {
    const SPVertex in = v;
    v.x = in.x * m._11 + in.y * m._21 + in.z * m._31 + m._41;
    v.y = in.x * m._12 + in.y * m._22 + in.z * m._32 + m._42;
    v.z = in.x * m._13 + in.y * m._23 + in.z * m._33 + m._43;
    v.nx = in.nx * m._11 + in.ny * m._21 + in.nz * m._31;
    v.ny = in.nx * m._12 + in.ny * m._22 + in.nz * m._32;
    v.nz = in.nx * m._13 + in.ny * m._23 + in.nz * m._33;
  }
}

void CPRenderObject::CopyFrom(CPSmartPtr<CPRenderObject> source) {
  if (!source || source.Get() == this) return;
  const CPRenderObject& s = *source;
  m_pOwner = s.m_pOwner;
  modelVertices = s.modelVertices;
  worldVertices = s.worldVertices;
  indices = s.indices;
  m_pMaterial = s.m_pMaterial;
  SetBaked(s.IsBaked());
  if (IsBaked()) {
    // The record of the source's cache name: registering the same name
    // again shares that very record.
    cacheName = s.cacheName;
    cacheEntry = s.cacheEntry;
  }
  modifiersOn = s.modifiersOn;
  CloneTextureAnimations(s.modifiers, modifiers);
}
