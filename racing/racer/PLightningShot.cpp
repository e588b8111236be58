/*
 * Builds and steps the arc shot. Setup reads the parameters and makes a four-corner ribbon that
 * the shot draws as its part; Launch resets the grown length and fixes the start point. Each
 * FindTarget grows the arc by one frame's step, tests that step against racers before moving the
 * head, then rebuilds the ribbon toward the current eye. Update only reports whether the arc still
 * grows.
 */
#include "racing/racer/PLightningShot.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PSprite.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR3;

namespace {

constexpr uint32_t kRibbonColour = 0xFFFFFFFF;
// The ribbon's texture runs from the start (u = 0) to the head (u = 1).
constexpr float kRibbonUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Two triangles, 0-1-2 and 0-2-3, cover the four corners.
constexpr uint16_t kRibbonIndices[6] = {0, 1, 2, 0, 2, 3};

// Only colour and texture coordinates are set here; PlaceRibbon writes the positions each step.
SPVertex RibbonVertex(int corner) {
  SPVertex v{};
  v.diffuse = kRibbonColour;
  v.specular = 0;
  v.u = kRibbonUv[corner][0];
  v.v = kRibbonUv[corner][1];
  return v;
}

}  // namespace

CPLightningShot::CPLightningShot(const std::string& shotName) : CPShot(shotName) {}

// The part pointer is cleared first, so the shot never holds it after its own reference to the
// ribbon is gone.
CPLightningShot::~CPLightningShot() {
  renderPart = nullptr;
  m_pRibbon = nullptr;
}

bool CPLightningShot::Setup(const std::vector<std::string>& parameters) {
  if (parameters.size() < kParameterCount) return false;
  // Entries 0 and 8 are not read here; atof yields 0 for text that is no number, so only a
  // non-finite value is refused.
  const float speed = static_cast<float>(std::atof(parameters[1].c_str()));
  const float damage = static_cast<float>(std::atof(parameters[2].c_str()));
  const float halfWidth = static_cast<float>(std::atof(parameters[3].c_str()));
  // A speed that is not a number would leave the arc growing for ever.
  if (!std::isfinite(speed) || !std::isfinite(halfWidth)) return false;
  m_fSpeed = speed;
  m_fArcDamage = damage;
  m_fHalfWidth = halfWidth;
  m_Texture = parameters[4];
  m_Effect = parameters[5];
  m_nMaterialFlags = std::atoi(parameters[6].c_str());
  m_HitEffect = parameters[7];

  m_pRibbon = new CPRenderObject(this);
  renderPart = m_pRibbon.Get();
  kind = RENDER_PART_MESH;
  if (CPMaterialManager* materials = GetMaterialManager())
    m_pRibbon->SetMaterial(materials->GetMaterial(m_nMaterialFlags, m_Effect, {m_Texture}));
  m_pRibbon->indices.assign(std::begin(kRibbonIndices), std::end(kRibbonIndices));
  m_pRibbon->modelVertices.clear();
  for (int corner = 0; corner < 4; ++corner) m_pRibbon->modelVertices.push_back(RibbonVertex(corner));
  // The world copy starts equal to the model vertices; PlaceRibbon then overwrites its positions.
  m_pRibbon->worldVertices = m_pRibbon->modelVertices;
  return CPShot::Setup(parameters);
}

void CPLightningShot::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float damage,
                             CPSmartPtr<CPGameObject> owner, void* /*extra*/) {
  // Reset before the base launch, so a relaunched arc grows from zero again.
  m_fGrownLength = 0.0f;
  CPShot::Launch(position, direction, damage, std::move(owner), nullptr);
  m_StartPoint = position;
  // A negative damage keeps the value read in Setup.
  if (damage >= 0.0f) m_fArcDamage = damage;
  if (m_pRibbon && m_pRibbon->worldVertices.size() == 4) {
    m_pRibbon->worldVertices[1].u = 1.0f;
    m_pRibbon->worldVertices[2].u = 1.0f;
  }
}

int32_t CPLightningShot::FindTarget(CPSmartPtr<CPGameObject>& struck) {
  // Example: a speed of 40 at a frame of 0.05 gives steps of 2; the tenth step reaches exactly 20
  // and still grows, the eleventh reaches 22 and expires.
  const float step = g_FrameDelta * m_fSpeed;
  m_fGrownLength += step;
  if (m_fGrownLength > kMaxLength) return ARC_EXPIRED;

  CPLevel* level = GetLevel();
  CPRayQuery query;
  query.origin = m_LaunchPosition;
  query.direction = m_LaunchDirection;
  query.distance = step;
  // Tested before the head moves, so the ray covers just this step's piece ahead of the head.
  if (level && level->HitsRacer(query)) {
    if (CPShotFactory* factory = GetShotFactory()) {
      const D3DXVECTOR3 normal(query.hitPlane.a, query.hitPlane.b, query.hitPlane.c);
      factory->Spawn(m_HitEffect, m_LaunchPosition, normal, kNoDamage, nullptr, nullptr);
    }
    struck = query.hitRoot;
    return ARC_STRUCK;
  }

  m_LaunchPosition += m_LaunchDirection * step;
  // Seen from the race camera; without one (no race running) from the
  // scene's camera, and without either from straight above.
  D3DXVECTOR3 eye = m_StartPoint + D3DXVECTOR3(0, 0, 1);
  CPSmartPtr<CPCamera> camera = level ? level->GetCamera() : nullptr;
  CPSmartPtr<CPPerspectiveCamera> view = camera ? camera->GetView() : nullptr;
  if (view)
    eye = view->m_vEye;
  else if (g_pCurrentCamera)
    eye = g_pCurrentCamera->m_vEye;
  PlaceRibbon(eye);
  return ARC_GROWING;
}

void CPLightningShot::PlaceRibbon(const D3DXVECTOR3& eye) {
  if (!m_pRibbon || m_pRibbon->worldVertices.size() != 4) return;
  const D3DXVECTOR3& s = m_StartPoint;
  const D3DXVECTOR3& h = m_LaunchPosition;
  const D3DXVECTOR3 along = h - s, toEye = eye - s;
  D3DXVECTOR3 across, w;
  // Perpendicular to both the arc and the line to the eye, so the ribbon's width lies across the
  // view.
  gfx::D3DXVec3Cross(&across, &along, &toEye);
  gfx::D3DXVec3Normalize(&w, &across);
  const D3DXVECTOR3 o = w * m_fHalfWidth;
  // The order matches kRibbonUv: start corners take u = 0 and head corners u = 1.
  const D3DXVECTOR3 corners[4] = {s + o, h + o, h - o, s - o};
  for (int i = 0; i < 4; ++i) {
    SPVertex& v = m_pRibbon->worldVertices[static_cast<size_t>(i)];
    v.x = corners[i].x;
    v.y = corners[i].y;
    v.z = corners[i].z;
  }
  // The corners are world coordinates already: the ribbon must be drawn as
  // written, not rebuilt from its model vertices by the shot's placement.
  updated = false;
}

bool CPLightningShot::Update() {
  CPSmartPtr<CPGameObject> struck;
  // Only ARC_GROWING is above ARC_STRUCK, so a strike ends the update just like expiry; the struck
  // root is dropped.
  return FindTarget(struck) > ARC_STRUCK;
}
