// CPRenderObject: the render part of a static or rigid mesh. It keeps the
// mesh in its owner's coordinates and a world copy that is rebuilt lazily,
// only when the owner has moved since the previous write (the owner's
// updated flag). Texture animations ("modifiers") rewrite the written
// vertices without touching the stored mesh.
//
// Deformable meshes (the racing game's car bodies) are divided into damage
// parts: clusters of nearby vertices of the mesh and of its child meshes,
// each with a box that follows the owner. An impact that reaches a part's box
// turns its vertices' normals a little and makes them translucent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PObb.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PTextureAnimation.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;
struct SPCachedMesh;

// One model vertex of a damaged mesh: the mesh (0 is the damaged render
// object itself, others are listed by it) and the vertex's index in it.
struct SPVertexRef {
  uint32_t mesh;
  uint32_t vertex;
};

struct SPDamagePart {
  explicit SPDamagePart(const CPObb& partBox) : box(partBox) {}

  // Vertices welded together, the first of each group standing for it.
  std::vector<std::vector<SPVertexRef>> groups;
  // Its own matrix stays identity; its world matrix follows the owner.
  CPObb box;
  // Grows with every impact that reaches the part; from 1 on the part is
  // left alone.
  float damage = 0.0f;
};

class CPRenderObject : public CPRenderPart {
 public:
  static constexpr float kWeldDistance = 0.1f;
  static constexpr float kGatherDistance = 0.3f;
  static constexpr float kMinPartDiagonal = 0.4f;
  static constexpr float kSmallPartHalfExtent = 0.3f;
  static constexpr float kImpactReach = 1.7f;
  static constexpr float kMinImpact = 0.01f;
  static constexpr float kDamageLimit = 1.0f;
  static constexpr float kNormalJitter = 0.05f;
  static constexpr uint32_t kBuiltColour = 0xFFFFFFFF;
  static constexpr uint32_t kHitColour = 0x96FFFFFF;

  // Keeps the owner without a reference.
  explicit CPRenderObject(CPGameObject* owner);
  ~CPRenderObject() override;

  int GetSize() const override { return 164; }
  std::string GetDescription() const override { return "CPRenderObject"; }

  bool IsBaked() const override { return m_bBaked; }
  void SetBaked(bool baked) override { m_bBaked = baked; }
  int GetVertexCount() override { return static_cast<int>(modelVertices.size()); }
  int GetIndexCount() override { return static_cast<int>(indices.size()); }
  // Nothing when baked or without vertices. Rebuilds the world vertices
  // first when the owner has moved, then writes them (through the modifiers
  // when they are on) and the indices plus the base.
  void WriteVertices(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) override;
  void WriteIndices(uint8_t* destination, uint16_t& first, uint16_t& final) override;
  CPSmartPtr<CPMaterial> GetMaterial() const override { return m_pMaterial; }
  void SetMaterial(CPSmartPtr<CPMaterial> material) { m_pMaterial = std::move(material); }

  // Becomes a copy of the source: owner, mesh, material, baked state with
  // the source's mesh-cache record, modifiers (cloned). Not copied: damage
  // parts, the deformable flag and the world matrix copy.
  virtual void CopyFrom(CPSmartPtr<CPRenderObject> source);

  // The world vertices from the model vertices and the owner's world
  // matrix (positions, normals not renormalised, diffuse colours); the
  // damage parts' boxes follow.
  void UpdateWorldVertices();
  // Transforms the model vertices in place (the world copy stays).
  void TransformVertices(const gfx::D3DXMATRIX& matrix);

  // Divides the mesh and the meshes of the owner's tree into damage parts
  // and makes the object deformable.
  void BuildDamageParts();
  // Damages every part whose box the ray from the point reaches within the
  // impact reach, for a strength above the minimum.
  void ApplyImpact(gfx::D3DXVECTOR3 point, gfx::D3DXVECTOR3 direction, float strength);

  CPGameObject* GetOwner() const { return m_pOwner; }
  void SetOwner(CPGameObject* owner) { m_pOwner = owner; }
  bool IsDeformable() const { return m_bDeformable; }
  const std::vector<SPDamagePart>& GetDamageParts() const { return m_DamageParts; }
  // The vertex a damage part refers to, or null when it is gone.
  SPVertex* GetDamagedVertex(const SPVertexRef& ref);

  // Filled by the object readers and the description step.
  bool modifiersOn = false;
  CPTextureAnimationList modifiers;
  std::vector<SPVertex> modelVertices;
  std::vector<uint16_t> indices;
  std::vector<SPVertex> worldVertices;
  // The owner's world matrix, copied at each of its transform updates.
  gfx::D3DXMATRIX worldMatrix;
  // The part's entry in the renderer's mesh cache while it is baked. Held,
  // not borrowed: a part that outlives its level (the cache is cleared when
  // the level goes) still draws from buffers that exist.
  std::string cacheName;
  std::shared_ptr<SPCachedMesh> cacheEntry;

 private:
  CPGameObject* m_pOwner;
  CPSmartPtr<CPMaterial> m_pMaterial;
  std::vector<SPDamagePart> m_DamageParts;
  // The other meshes whose vertices the damage parts refer to (mesh i + 1).
  std::vector<CPSmartPtr<CPRenderObject>> m_DamageMeshes;
  bool m_bDeformable = false;
  bool m_bBaked = false;
};
