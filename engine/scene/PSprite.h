// Sprites and lights: the two small parts a launcher game object can hold in
// place of a mesh.
//
// CPSprite (kind 3) is a textured square that always faces the camera, at
// its owner's position. It can be limited to viewing angles around an axis,
// fading as the viewer moves off the axis: the view angle is 0 for "seen
// from everywhere", positive for the largest angle between the axis (turned
// by the root object's rotation) and the direction to the camera, measured
// in the ground plane; a negative one gives a fixed grey level (-1 white),
// and one between -0.1 and 0 hides the sprite. The test runs when the sprite
// is counted and when it is written.
//
// CPLight (kind 2) is a Direct3D point light at its owner's position; the
// render block copies its record into the renderer's light list.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PTextureAnimation.h"
#include "platform/gfx/D3D9Types.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;
class CPPerspectiveCamera;

// The camera the scene is seen through, for the parts that face it: set by
// the racing world's camera while it exists, null otherwise. Not owned.
extern CPPerspectiveCamera* g_pCurrentCamera;

class CPSprite : public CPRenderPart {
 public:
  static constexpr float kHiddenAbove = -0.1f;
  // The grey level at the limit of the view angle, as a fraction of 255.
  static constexpr float kEdgeFade = 0.7f;

  explicit CPSprite(float halfSize);
  ~CPSprite() override;

  int GetSize() const override { return 80; }
  std::string GetDescription() const override { return "CPSprite"; }

  bool IsBaked() const override { return false; }
  void SetBaked(bool) override {}
  // 4 and 6 when visible, else 0.
  int GetVertexCount() override { return TestVisibility() ? 4 : 0; }
  int GetIndexCount() override { return TestVisibility() ? 6 : 0; }
  // The quad facing the camera and its two triangles; nothing when hidden.
  void WriteVertices(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) override;
  void WriteIndices(uint8_t*, uint16_t&, uint16_t&) override {}
  CPSmartPtr<CPMaterial> GetMaterial() const override { return m_pMaterial; }
  void SetMaterial(CPSmartPtr<CPMaterial> material) { m_pMaterial = std::move(material); }

  // Keeps the owner without a reference.
  void SetOwner(CPGameObject* owner) { m_pOwner = owner; }
  CPGameObject* GetOwner() const { return m_pOwner; }
  // What a clone of a prototype object takes: the material (shared), the
  // rotation, axis, view angle, modifiers flag and clones of the modifiers.
  void CopyFrom(const CPSprite& prototype);

  // Visible or not, and the colour that goes with it. Without owner or
  // camera the sprite is hidden.
  bool TestVisibility();

  float GetHalfSize() const { return m_fHalfSize; }
  bool IsVisible() const { return m_bVisible; }

  bool modifiersOn = false;
  CPTextureAnimationList modifiers;
  // Turn about the viewing direction, radians.
  float rotation = 0.0f;
  uint32_t colour = 0xFFFFFFFF;
  // Left u, top v, right u, bottom v.
  float textureRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  gfx::D3DXVECTOR3 axis{0, 0, 0};
  float viewAngle = 0.0f;

 private:
  CPGameObject* m_pOwner = nullptr;
  CPSmartPtr<CPMaterial> m_pMaterial;
  float m_fHalfSize;
  bool m_bVisible = true;
};

class CPLight : public CPObject {
 public:
  // The light record all zero.
  CPLight();

  int GetSize() const override { return 116; }
  std::string GetDescription() const override { return "CPLight"; }

  // The record with its position moved to the owner's; nothing else
  // changes.
  virtual gfx::D3DLIGHT9* Update();

  void SetOwner(CPGameObject* owner) { m_pOwner = owner; }
  CPGameObject* GetOwner() const { return m_pOwner; }

  // Filled by the loader.
  gfx::D3DLIGHT9 light;

 private:
  CPGameObject* m_pOwner = nullptr;
};
