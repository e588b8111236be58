/*
 * Holds the straight shot's parameters, cloning and per-frame flight. SetParams reads the tokens,
 * and Clone builds a fresh object of the same kind through NewOfKind. It then copies the sound,
 * the mesh and the parameters into it. Update covers one step per frame and tests that segment
 * before moving. Subclasses override hooks that run before the test, before the move and after it,
 * which changes the flight without repeating the frame.
 */
#include "game/PShotSimple.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "game/PLevel.h"
#include "game/PWeaponsSystem.h"

using gfx::D3DXVECTOR3;

// A missing token reads as the static empty text, which is safe to hold by reference. atof of that
// text gives 0, so a missing speed or damage becomes 0.
const std::string& ShotToken(const std::vector<std::string>& tokens, size_t index) {
  static const std::string none;
  return index < tokens.size() ? tokens[index] : none;
}

std::string CPShotSimple::AddressText(const CPGameObject* object) {
  return std::to_string(reinterpret_cast<intptr_t>(object));
}

CPSmartPtr<CPShotSimple> CPShotSimple::NewOfKind() const {
  return new CPShotSimple(GetWeaponName());
}

void CPShotSimple::CopyParams(CPShotSimple& clone) const {
  clone.m_fSpeed = m_fSpeed;
  clone.m_fDamage = m_fDamage;
  clone.m_ImpactWeapon = m_ImpactWeapon;
  clone.m_bTargetsPlayer = m_bTargetsPlayer;
}

CPSmartPtr<CPShot> CPShotSimple::Clone() {
  CPSmartPtr<CPShotSimple> shot = NewOfKind();
  CopySound(shot.Get());
  // The clone takes this shot's mesh first and its parameters after. Its travelled distance keeps
  // its initial 0 until Launch resets it again.
  shot->CloneFrom(CPSmartPtr<CPGameObject>(this));
  CopyParams(*shot);
  return CPSmartPtr<CPShot>(shot.Get());
}

bool CPShotSimple::SetParams(const std::vector<std::string>& tokens) {
  if (CPResourceManager* resources = GetResourceManager()) {
    if (CPSmartPtr<CPGameObject> mesh = resources->LoadRenderObject(ShotToken(tokens, 0), kMeshLayer))
      CloneFrom(mesh);
  }
  // Only the exact text "enemy" aims at the enemies. Any other text, or a missing token, aims the
  // shot at the player.
  m_bTargetsPlayer = ShotToken(tokens, 1) != kEnemyGroup;
  m_fSpeed = static_cast<float>(std::atof(ShotToken(tokens, 2).c_str()));
  m_fDamage = static_cast<float>(std::atof(ShotToken(tokens, 3).c_str()));
  m_ImpactWeapon = ShotToken(tokens, 4);
  return CPShot::SetParams(tokens);
}

void CPShotSimple::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction) {
  // Resetting this gives a reused shot its full range again.
  m_fTravelled = 0.0f;
  CPShot::Launch(position, direction);
}

std::string CPShotSimple::HitText(const CPGameObject* root, const CPGameObject* hit) const {
  char damage[64];
  std::snprintf(damage, sizeof damage, "%f", static_cast<double>(m_fDamage));
  return AddressText(root) + "," + AddressText(hit) + "," + damage;
}

std::string CPShotSimple::ShotParameters(const CPGameObject* root, const CPGameObject* hit) const {
  return HitText(root, hit) + "," + (m_bTargetsPlayer ? "player" : kEnemyGroup);
}

bool CPShotSimple::WithinRange(float /*step*/) {
  // At exactly 50 units the shot still flies; it ends on the first frame it has gone past them.
  return !(m_fTravelled > kRange);
}

void CPShotSimple::FireImpact() {
  if (g_pWeapons) g_pWeapons->Fire(m_ImpactWeapon, m_vPosition, m_vDirection);
}

bool CPShotSimple::Update() {
  const float dt = g_FrameDelta;
  // Example: a speed of 40 at a frame of 0.025 s gives a step of 1 unit, which is both the tested
  // length and the move.
  const float step = dt * m_fSpeed;
  BeforeTest(dt, step);

  CPRayQuery query;
  query.distance = step;
  query.origin = m_vPosition;
  query.direction = m_vDirection;
  CPLevel* level = GetLevel();
  int result = CPLevel::kNoHit;
  // Without a level nothing is ever hit, so the shot only moves and ends by range.
  if (level) result = m_bTargetsPlayer ? level->TestSegmentPlayer(query) : level->TestSegmentEnemies(query);

  if (result == CPLevel::kNoHit) {
    BeforeMove();
    m_fTravelled += step;
    m_vPosition += m_vDirection * step;
    gfx::D3DXMatrixTranslation(&parentMatrix, m_vPosition.x, m_vPosition.y, m_vPosition.z);
    verticesFixed = false;
    placed = true;
    UpdateTransform();
    // The return value tells the caller whether the shot lives on. A rocket's hook may fire the
    // impact here and end it.
    return WithinRange(step);
  }
  if (result == CPLevel::kHit) {
    if (const CPSmartPtr<CPGameObject>& root = query.hitRoot) {
      if (CPSmartPtr<CPLuaScript> script = root->GetScript())
        CPScriptManager::SendCommandByObject(script, kShotCommand,
                                             ShotParameters(root.Get(), query.hitObject.Get()));
    }
    // The impact lies a full step on, wherever the hit was: authored
    // explosions are placed that way.
    m_vPosition += m_vDirection * step;
    FireImpact();
  }
  // A result that is neither a hit nor a miss ends the shot without any script command or impact.
  return false;
}
