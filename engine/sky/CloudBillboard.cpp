/*
 * Implements a sky quad that orbits the viewer at the origin and keeps facing it. BuildQuad lays
 * down the fixed geometry once; SetEffectIndex, NextTexture and SetAlpha change its look between
 * frames; Render calls Place to build a world matrix from the public orbit fields, records the
 * centre in position and draws.
 */
#include "engine/sky/CloudBillboard.h"

#include "engine/core/PUtils.h"

using namespace gfx;

CloudBillboard::CloudBillboard() {
  D3DXMatrixIdentity(&baseOrientation);
}

void CloudBillboard::SetEffectNames(const std::string& a, const std::string& b) {
  effectNames[0] = a;
  effectNames[1] = b;
}

void CloudBillboard::AddTexture(const std::string& name) {
  textureNames.push_back(name);
}

void CloudBillboard::BuildQuad(float h) {
  auto corner = [](float x, float z, float u, float v) {
    SkyVertex s = {};
    s.x = x, s.y = 0, s.z = z;
    // Every corner shares one normal and colour; the quad lies flat at y = 0, facing +Y.
    s.nx = 1, s.ny = 1, s.nz = 1;
    s.diffuse = kQuadColour;
    s.specular = 0;
    s.u = u, s.v = v;
    return s;
  };
  const std::vector<SkyVertex> quad = {corner(-h, -h, 0, 0), corner(h, -h, 1, 0), corner(h, h, 1, 1),
                                       corner(-h, h, 0, 1)};
  const std::vector<uint16_t> list = {0, 1, 2, 0, 2, 3};
  SetGeometry(quad, list, false);
  if (textureIndex >= 0 && static_cast<size_t>(textureIndex) < textureNames.size())
    LoadTexture(textureNames[static_cast<size_t>(textureIndex)]);
  // Effect B is loaded whatever effectIndex holds.
  LoadEffect(effectNames[1]);
}

void CloudBillboard::SetEffectIndex(int32_t index) {
  if (index != 0 && index != 1) return;
  effectIndex = index;
  LoadEffect(effectNames[index]);
}

void CloudBillboard::NextTexture() {
  if (textureNames.empty()) return;
  ++textureIndex;
  // With three names, index 2 steps to 3 and wraps to 0; a negative index also restarts at 0.
  if (textureIndex < 0 || static_cast<size_t>(textureIndex) >= textureNames.size()) textureIndex = 0;
  LoadTexture(textureNames[static_cast<size_t>(textureIndex)]);
}

void CloudBillboard::SetAlpha(int32_t alpha) {
  // The low byte keeps 0x14 as in kQuadColour; only the four corners are recoloured.
  const D3DCOLOR colour = static_cast<D3DCOLOR>(alpha) << 24 | 0x14u;
  for (size_t i = 0; i < vertices.size() && i < 4; ++i) vertices[i].diffuse = colour;
}

D3DXMATRIX CloudBillboard::Place() {
  constexpr float kPi = 3.1415927f;
  constexpr float kHalfPi = 1.5707964f;
  D3DXMATRIX spin, m;
  // The point (radius,0,0) is turned by baseOrientation, then spun about axis by half a turn plus
  // startAngle minus currentAngle; row-vector matrices apply left to right.
  D3DXMatrixRotationAxis(&spin, &axis, (startAngle - currentAngle) + kPi);
  m = baseOrientation * spin;
  const D3DXVECTOR3 onCircle(radius, 0, 0);
  D3DXVec3TransformCoord(&position, &onCircle, &m);

  const D3DXVECTOR3 back = -position;
  D3DXVECTOR3 toViewer;
  D3DXVec3Normalize(&toViewer, &back);
  // Turn the quad's face (+Y) onto the viewer.
  D3DXMATRIX r1;
  // This axis is +Y crossed with toViewer, so turning by the arc cosine of toViewer.y carries +Y
  // onto toViewer.
  const D3DXVECTOR3 faceAxis(toViewer.z, 0, -toViewer.x);
  D3DXMatrixRotationAxis(&r1, &faceAxis, SafeAcos(toViewer.y));
  D3DXMATRIX w;
  D3DXMatrixScaling(&w, scale, scale, scale);
  w = w * r1;

  // Keep the quad upright on the sky.
  D3DXVECTOR3 flat(-position.x, 0, -position.z);
  D3DXVec3Normalize(&flat, &flat);
  D3DXMATRIX quarter;
  D3DXMatrixRotationY(&quarter, kHalfPi);
  D3DXVECTOR3 side;
  D3DXVec3TransformCoord(&side, &flat, &quarter);
  D3DXMATRIX r2;
  D3DXMatrixRotationAxis(&r2, &side, kHalfPi);
  D3DXVECTOR3 q;
  D3DXVec3TransformCoord(&q, &back, &r2);
  D3DXVec3Normalize(&q, &q);
  const D3DXVECTOR3 zAxis(0, 0, 1);
  D3DXVECTOR3 z;
  D3DXVec3TransformCoord(&z, &zAxis, &r1);
  D3DXVECTOR3 upAxis;
  D3DXVec3Cross(&upAxis, &z, &q);
  D3DXMATRIX r3, t;
  // z is the quad's Z edge after facing the viewer; turning it onto q, the viewer direction turned
  // a quarter about the horizontal side axis, fixes the quad's roll.
  D3DXMatrixRotationAxis(&r3, &upAxis, SafeAcos(D3DXVec3Dot(&z, &q)));
  D3DXMatrixTranslation(&t, position.x, position.y, position.z);
  // Scale and face, then straighten, then move onto the circle.
  return w * r3 * t;
}

void CloudBillboard::Render(float) {
  const D3DXMATRIX world = Place();
  TransformVertices(world);
  SetGeometry(sourceVertices, indices, true);
  Draw();
}
