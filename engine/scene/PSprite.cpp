/*
 * Draws camera-facing sprites attached to game objects and places point lights at their owners.
 * TestVisibility decides from viewAngle and the current camera whether a sprite shows, storing the
 * result and setting a grey colour; WriteVertices calls it and, when visible, writes one quad
 * turned towards the camera. Both read the global g_pCurrentCamera, which must be set before a
 * sprite is tested. CPLight copies its owner's world translation into its light on each Update.
 */
#include "engine/scene/PSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/PGameObject.h"
#include "engine/core/PUtils.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PBaseCamera.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

CPPerspectiveCamera* g_pCurrentCamera = nullptr;

namespace {

// A grey level in all four bytes. Only the low 8 bits of the level count;
// levels beyond any integer give 0.
uint32_t Grey(float level) {
  const double truncated = std::trunc(static_cast<double>(level));
  // Values from 9e15 upwards, and NaN, fail the test and give 0. Example: 300.7 truncates to 300,
  // 300 & 0xFF = 44, so 0x2C2C2C2C; -1 keeps 255.
  const uint32_t c =
      std::fabs(truncated) < 9.0e15 ? static_cast<uint32_t>(static_cast<int64_t>(truncated) & 0xFF) : 0u;
  return c * 0x01010101u;
}

D3DXVECTOR3 Translation(const D3DXMATRIX& m) {
  return D3DXVECTOR3(m._41, m._42, m._43);
}

}  // namespace

CPSprite::CPSprite(float halfSize) : m_fHalfSize(halfSize) {}

CPSprite::~CPSprite() = default;

// Copies material, orientation and animation settings but not m_fHalfSize, colour or textureRect.
void CPSprite::CopyFrom(const CPSprite& prototype) {
  m_pMaterial = prototype.m_pMaterial;
  rotation = prototype.rotation;
  axis = prototype.axis;
  viewAngle = prototype.viewAngle;
  modifiersOn = prototype.modifiersOn;
  CloneTextureAnimations(prototype.modifiers, modifiers);
}

bool CPSprite::TestVisibility() {
  if (!m_pOwner || !g_pCurrentCamera) return m_bVisible = false;
  const float a = viewAngle;
  if (a < 0.0f) {
    // A negative viewAngle carries a fixed grey level: -0.5 gives Grey(127.5), so 0x7F7F7F7F.
    m_bVisible = a <= kHiddenAbove;
    if (m_bVisible) colour = Grey(-a * 255.0f);
    return m_bVisible;
  }
  // Zero, and NaN through the negated test, count as always visible with the colour left as it is.
  if (!(a > 0.0f)) return m_bVisible = true;

  const D3DXVECTOR3 eye = g_pCurrentCamera->m_vEye;
  const D3DXVECTOR3 at = Translation(m_pOwner->worldMatrix);
  // z is dropped, so only the horizontal direction to the eye counts.
  D3DXVECTOR3 toEye(eye.x - at.x, eye.y - at.y, 0.0f);
  const CPGameObject* root = m_pOwner;
  while (root->parent) root = root->parent;
  D3DXMATRIX turn;
  const gfx::D3DXQUATERNION q = root->GetRotation();
  gfx::D3DXMatrixRotationQuaternion(&turn, &q);
  D3DXVECTOR3 seen;
  gfx::D3DXVec3TransformCoord(&seen, &axis, &turn);
  gfx::D3DXVec3Normalize(&seen, &seen);
  gfx::D3DXVec3Normalize(&toEye, &toEye);
  const float theta = std::fabs(SafeAcos(gfx::D3DXVec3Dot(&seen, &toEye)));
  m_bVisible = theta <= a;
  // The colour fades from 255 on the axis as theta approaches a, scaled by kEdgeFade.
  if (m_bVisible) colour = Grey((1.0f - theta / a * kEdgeFade) * 255.0f);
  return m_bVisible;
}

void CPSprite::WriteVertices(SPVertex* vertexOut, uint16_t* indexOut, uint16_t baseIndex) {
  // Nothing is written for a hidden sprite, so the caller must not count its four vertices and six
  // indices.
  if (!TestVisibility()) return;
  D3DXMATRIX facing = g_pCurrentCamera->GetViewInverse();
  const D3DXVECTOR3 at = Translation(m_pOwner->worldMatrix);
  // The inverse view matrix turns the quad to face the camera; its translation is replaced by the
  // owner's world position.
  facing._41 = at.x;
  facing._42 = at.y;
  facing._43 = at.z;
  D3DXMATRIX turn;
  gfx::D3DXMatrixRotationZ(&turn, rotation);
  const D3DXMATRIX m = turn * facing;

  const float h = m_fHalfSize;
  const D3DXVECTOR3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
  const float u[4] = {textureRect[0], textureRect[2], textureRect[2], textureRect[0]};
  const float v[4] = {textureRect[1], textureRect[1], textureRect[3], textureRect[3]};
  SPVertex quad[4];
  std::memset(quad, 0, sizeof quad);
  for (int i = 0; i < 4; ++i) {
    D3DXVECTOR3 p;
    gfx::D3DXVec3TransformCoord(&p, &corners[i], &m);
    quad[i].x = p.x;
    quad[i].y = p.y;
    quad[i].z = p.z;
    quad[i].diffuse = colour;
    quad[i].u = u[i];
    quad[i].v = v[i];
  }
  if (modifiersOn) ApplyTextureAnimations(modifiers, quad, quad, 4);
  std::copy_n(quad, 4, vertexOut);
  // Two triangles, 0-2-1 and 0-3-2, offset by baseIndex to reach the quad's place in the shared
  // buffer.
  const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
  for (int i = 0; i < 6; ++i) indexOut[i] = static_cast<uint16_t>(baseIndex + order[i]);
}

CPLight::CPLight() {
  std::memset(&light, 0, sizeof light);
}

gfx::D3DLIGHT9* CPLight::Update() {
  if (m_pOwner) {
    const D3DXMATRIX& w = m_pOwner->worldMatrix;
    light.Position.x = w._41;
    light.Position.y = w._42;
    light.Position.z = w._43;
  }
  // The pointer refers to this object's member and stays valid only as long as the light does.
  return &light;
}
