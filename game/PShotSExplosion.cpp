/*
 * Implements the animated explosion. SetParams builds the quad stack, the grid's texture
 * rectangles and a point light from the weapon line, and Clone copies these into a new object of
 * the same kind through NewOfKind and CopyParams. Launch picks a random planar heading and fixes
 * the placement and the light position. Update hands the light to the renderer, fades it, shows
 * the current picture and advances the picture index from elapsed time; it returns false once the
 * index reaches the picture count, which ends the explosion, so a grid without pictures ends at
 * once.
 */
#include "game/PShotSExplosion.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/PLog.h"
#include "engine/core/PTokenizer.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "game/PShotSimple.h"
#include "platform/win/Random.h"

using gfx::D3DXVECTOR3;

namespace {

constexpr float kTwoPi = 6.2831855f;

float Random01() {
  return static_cast<float>(win::rand()) / 32767.0f;
}

}  // namespace

CPSmartPtr<CPShotSExplosion> CPShotSExplosion::NewOfKind() const {
  return new CPShotSExplosion(GetWeaponName());
}

void CPShotSExplosion::CopyParams(CPShotSExplosion& clone) const {
  clone.m_nFrameCount = m_nFrameCount;
  clone.m_fFramesPerSecond = m_fFramesPerSecond;
  clone.m_nQuadCount = m_nQuadCount;
  clone.m_Light = m_Light;
  clone.m_bHasLight = m_bHasLight;
  clone.m_BaseColour = m_BaseColour;
  clone.m_Frames = m_Frames;
  clone.m_nFrameIndex = 0;
}

CPSmartPtr<CPShot> CPShotSExplosion::Clone() {
  CPSmartPtr<CPShotSExplosion> shot = NewOfKind();
  // Sound first, then CloneFrom for the object's own state, then the virtual CopyParams, which
  // lets the debris kind size its arrays to the copied children.
  CopySound(shot.Get());
  shot->CloneFrom(CPSmartPtr<CPGameObject>(this));
  CopyParams(*shot);
  return CPSmartPtr<CPShot>(shot.Get());
}

bool CPShotSExplosion::SetParams(const std::vector<std::string>& tokens) {
  // A box of no size: the explosion is placed like any object but is never
  // hit.
  parts.emplace_back(new CPObb(gfx::D3DXVECTOR4(0, 0, 0, 1), gfx::D3DXVECTOR4(0, 0, 0, 1)));
  if (CPMaterialManager* materials = GetMaterialManager())
    SetMaterial(materials->GetMaterial(kMaterialLayer, kEffect, {ShotToken(tokens, 0)}));

  // atoi yields 0 for a missing token, which makes the grid invalid below.
  const int32_t columns = std::atoi(ShotToken(tokens, 1).c_str());
  const int32_t rows = std::atoi(ShotToken(tokens, 2).c_str());
  m_fFramesPerSecond = static_cast<float>(std::atof(ShotToken(tokens, 3).c_str()));
  const float size = static_cast<float>(std::atof(ShotToken(tokens, 4).c_str()));
  int32_t quads = std::atoi(ShotToken(tokens, 5).c_str());
  const float sizeStep = static_cast<float>(std::atof(ShotToken(tokens, 6).c_str()));
  const float depthStep = static_cast<float>(std::atof(ShotToken(tokens, 7).c_str()));

  float colour[3] = {0, 0, 0};
  CPTokenizer rgb(ShotToken(tokens, 8), ",", true);
  std::string value;
  for (float& c : colour)
    if (rgb.NextToken(value)) c = static_cast<float>(std::atof(value.c_str()));
  m_BaseColour = {colour[0], colour[1], colour[2], 1.0f};

  m_Light = gfx::D3DLIGHT9{};
  m_Light.Type = gfx::D3DLIGHT_POINT;
  m_Light.Diffuse = m_BaseColour;
  m_Light.Specular = {0, 0, 0, 1};
  m_Light.Ambient = {0, 0, 0, 1};
  // Size 2 gives a range of 6 and a linear attenuation of about 0.167.
  m_Light.Range = size * kRangeScale;
  // A light of no size would need an endless attenuation.
  m_bHasLight = size > 0.0f;
  m_Light.Attenuation1 = m_bHasLight ? (1.0f / size) * kAttenuationScale : 0.0f;
  if (!m_bHasLight)
    LogPrint(GetLog(), 0, "The explosion \"%s\" has the size %f; it sheds no light\n", GetWeaponName().c_str(),
             static_cast<double>(size));

  bool valid = true;
  m_Frames.clear();
  m_nFrameCount = 0;
  // Dividing rather than multiplying keeps columns * rows from overflowing: a 300 x 300 grid fails
  // because 300 is more than 65536 / 300, which is 218.
  if (columns < 1 || rows < 1 || columns > kMaxFrames / rows) {
    LogPrint(GetLog(), 0, "The explosion \"%s\" has a grid of %d x %d pictures; it shows nothing\n",
             GetWeaponName().c_str(), columns, rows);
    valid = false;
  } else {
    m_nFrameCount = columns * rows;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c)
        m_Frames.push_back({static_cast<float>(c) / columns, static_cast<float>(r) / rows,
                            static_cast<float>(c + 1) / columns, static_cast<float>(r + 1) / rows});
  }
  m_nFrameIndex = 0;

  if (quads > kMaxQuads) {
    LogPrint(GetLog(), 0, "The explosion \"%s\" asks for %d quads; it gets %d\n", GetWeaponName().c_str(), quads,
             kMaxQuads);
    quads = kMaxQuads;
  }
  // A negative or missing count gives no quads; at 16384 quads the highest index, 16383 * 4 + 3,
  // still fits in 16 bits.
  m_nQuadCount = quads > 0 ? quads : 0;
  modelVertices.assign(static_cast<size_t>(m_nQuadCount) * 4, SPVertex{});
  indices.clear();
  for (int32_t i = 0; i < m_nQuadCount; ++i) {
    // With size 1 and size step 0.25, quads 0 to 2 get half-sizes 1, 0.75 and 0.5.
    const float s = size - static_cast<float>(i) * sizeStep;
    const float z = static_cast<float>(i) * depthStep;
    gfx::D3DXMATRIX turn;
    // The random turn is fixed here, once per parse, not once per launch.
    gfx::D3DXMatrixRotationZ(&turn, Random01() * kTwoPi);
    const D3DXVECTOR3 corners[4] = {{-s, -s, z}, {s, -s, z}, {s, s, z}, {-s, s, z}};
    for (int k = 0; k < 4; ++k) {
      D3DXVECTOR3 p;
      gfx::D3DXVec3TransformCoord(&p, &corners[k], &turn);
      SPVertex& v = modelVertices[static_cast<size_t>(i) * 4 + k];
      v.x = p.x, v.y = p.y, v.z = p.z;
      v.nz = -1.0f;
      v.diffuse = 0xFFFFFFFFu;
      v.specular = 0xFF000000u;
    }
    const auto base = static_cast<uint16_t>(i * 4);
    // Two triangles per quad: corners (0, 1, 2) and (0, 2, 3).
    indices.insert(indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                   static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
  }
  // The drawn vertices start as a copy of the model; ShowFrame rewrites only their u and v.
  worldVertices = modelVertices;
  if (valid) ShowFrame(0);

  // The base always returns true, so the result is false only for an invalid grid, though the
  // quads, light and sound are set up all the same.
  const bool sound = CPShot::SetParams(tokens);
  return valid && sound;
}

void CPShotSExplosion::ShowFrame(int32_t frame) {
  // An index outside the pictures leaves the texture coordinates as they were.
  if (frame < 0 || frame >= static_cast<int32_t>(m_Frames.size())) return;
  const SPFrame& f = m_Frames[static_cast<size_t>(frame)];
  // Corner order matches the quads: 0 left-top, 1 right-top, 2 right-bottom, 3 left-bottom.
  const float u[4] = {f.left, f.right, f.right, f.left};
  const float v[4] = {f.top, f.top, f.bottom, f.bottom};
  for (size_t i = 0; i < worldVertices.size(); ++i) {
    worldVertices[i].u = u[i % 4];
    worldVertices[i].v = v[i % 4];
  }
}

void CPShotSExplosion::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction) {
  float x = Random01() - 0.5f;
  const float y = Random01() - 0.5f;
  // This guard keeps the normalisation below from dividing by zero.
  if (x == 0.0f && y == 0.0f) x = 1.0f;
  const float length = std::sqrt(x * x + y * y);
  CPShot::Launch(position, D3DXVECTOR3(x / length, y / length, 0.0f));

  m_nFrameIndex = 0;
  m_fElapsed = 0.0f;
  gfx::D3DXMatrixTranslation(&m_Placement, position.x, position.y, position.z);
  // The light uses the caller's direction, not the random one: position (0, 0, 0) with direction
  // (0, 1, 0) puts it at (0, -0.5, 0).
  const D3DXVECTOR3 light = position - direction * kLightSetBack;
  m_Light.Position = {light.x, light.y, light.z};
  m_Light.Diffuse = m_BaseColour;
}

bool CPShotSExplosion::Update() {
  // An explosion with no pictures ends here on its first Update.
  if (m_nFrameIndex >= m_nFrameCount) return false;
  // The light is added only while the renderer has room for another.
  if (CPRender* render = GetRender(); m_bHasLight && render && render->lightCount < CPRender::kMaxLights)
    render->AddLight(m_Light);

  // The fade falls from 1 on the first picture to one over the count on the last: with 4 pictures
  // it is 1, 0.75, 0.5 and 0.25.
  const float fade = static_cast<float>(m_nFrameCount - m_nFrameIndex) / static_cast<float>(m_nFrameCount);
  m_Light.Diffuse.r = m_Light.Specular.r = fade * m_BaseColour.r;
  m_Light.Diffuse.g = m_Light.Specular.g = fade * m_BaseColour.g;
  m_Light.Diffuse.b = m_Light.Specular.b = fade * m_BaseColour.b;
  ShowFrame(m_nFrameIndex);

  // The placement is applied again every frame through the parent matrix.
  parentMatrix = m_Placement;
  verticesFixed = false;
  placed = true;
  UpdateTransform();

  m_fElapsed += g_FrameDelta;
  // Truncated towards zero; a count beyond the pictures only ends the
  // explosion, and a negative rate stays on the first picture.
  const double frame = static_cast<double>(m_fElapsed) * m_fFramesPerSecond;
  // At 16 pictures a second, 0.2 seconds gives 3.2 and picture 3; with 8 pictures, 0.5 seconds
  // gives 8, and the next Update ends the explosion.
  if (frame < 1.0)
    m_nFrameIndex = 0;
  else
    m_nFrameIndex = frame < static_cast<double>(m_nFrameCount) ? static_cast<int32_t>(frame) : m_nFrameCount;
  return true;
}
