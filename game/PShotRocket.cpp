/*
 * Adds a particle trail to the straight shot: SetParams reads the trail's kind, size and lifetime,
 * and CopyParams gives them to clones. BeforeTest adds each frame's step to a distance, and
 * BeforeMove turns that distance into a particle at the shot's position.
 */
#include "game/PShotRocket.h"

#include <cstdlib>

#include "engine/scene/PParticlesManager.h"

CPSmartPtr<CPShotSimple> CPShotRocket::NewOfKind() const {
  return new CPShotRocket(GetWeaponName());
}

void CPShotRocket::CopyParams(CPShotSimple& clone) const {
  CPShotSimple::CopyParams(clone);
  auto& rocket = static_cast<CPShotRocket&>(clone);
  rocket.m_TrailName = m_TrailName;
  rocket.m_fTrailSize = m_fTrailSize;
  rocket.m_fTrailLifetime = m_fTrailLifetime;
}

bool CPShotRocket::SetParams(const std::vector<std::string>& tokens) {
  // These tokens are read before the base parses its own.
  m_TrailName = ShotToken(tokens, 5);
  m_fTrailSize = static_cast<float>(std::atof(ShotToken(tokens, 6).c_str()));
  // atof yields 0 for a missing or non-numeric token.
  m_fTrailLifetime = static_cast<float>(std::atof(ShotToken(tokens, 7).c_str()));
  return CPShotSimple::SetParams(tokens);
}

void CPShotRocket::Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) {
  // Reset before the base launch, so a reused shot starts its trail from zero.
  m_fTrailDistance = 0.0f;
  CPShotSimple::Launch(position, direction);
}

void CPShotRocket::BeforeTest(float /*dt*/, float step) {
  m_fTrailDistance += step;
}

void CPShotRocket::BeforeMove() {
  // With steps of 0.06 the distance reaches 0.12 in the second frame, a particle follows and the
  // extra 0.02 is lost.
  if (!(m_fTrailDistance > kTrailSpacing)) return;
  // What gathered beyond the spacing is dropped: the trail is placed by
  // frames, not evenly.
  m_fTrailDistance = 0.0f;
  if (!g_pParticles) return;
  SPParticleEmission emission{};
  emission.position = m_vPosition;
  emission.velocity = gfx::D3DXVECTOR3(0, 0, 0);
  emission.size = m_fTrailSize;
  emission.growth = 0.0f;
  emission.lifetime = m_fTrailLifetime;
  emission.fade = 1.0f;
  g_pParticles->Emit(m_TrailName, emission);
}

std::string CPShotRocket::ShotParameters(const CPGameObject* root, const CPGameObject* hit) const {
  return HitText(root, hit);
}
