/*
 * Implements the debris explosion on top of the plain one. SetParams loads each listed mesh as a
 * child and sizes four per-piece arrays to the child count, and CopyParams sizes them again for a
 * clone whose children came along. Launch gives every piece a random spin, orientation and
 * velocity from the centre. Update moves each piece by the frame's time, emits trail particles on
 * one shared timer, then leaves the base explosion to animate and to decide when everything ends.
 */
#include "game/PShotGExplosion.h"

#include "engine/core/PTokenizer.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PResourceManager.h"
#include "game/PShotSimple.h"
#include "platform/win/Random.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float Random01() {
  // A rand result of 32767 gives exactly 1.0.
  return static_cast<float>(win::rand()) / 32767.0f;
}

D3DXVECTOR3 RandomVector(float scale) {
  // Each component lies within half the scale either way, so RandomVector(kPi) gives angles
  // between -kPi/2 and kPi/2.
  const float x = (Random01() - 0.5f) * scale;
  const float y = (Random01() - 0.5f) * scale;
  const float z = (Random01() - 0.5f) * scale;
  return D3DXVECTOR3(x, y, z);
}

// The piece turned by its angles (yaw, pitch, roll), then moved to its
// offset.
void PlacePiece(CPGameObject& piece, const D3DXVECTOR3& angles, const D3DXVECTOR3& offset) {
  D3DXMATRIX rotation, translation;
  gfx::D3DXMatrixRotationYawPitchRoll(&rotation, angles.x, angles.y, angles.z);
  gfx::D3DXMatrixTranslation(&translation, offset.x, offset.y, offset.z);
  // With D3DX's row vectors the rotation acts first and the translation second, so the piece
  // tumbles about its own origin.
  piece.localMatrix = rotation * translation;
  piece.verticesFixed = false;
}

}  // namespace

CPSmartPtr<CPShotSExplosion> CPShotGExplosion::NewOfKind() const {
  return new CPShotGExplosion(GetWeaponName());
}

void CPShotGExplosion::SizeDebris() {
  const size_t pieces = children.size();
  // The arrays are indexed like children, and assign resets every entry to zero.
  m_Angles.assign(pieces, D3DXVECTOR3(0, 0, 0));
  m_Spins.assign(pieces, D3DXVECTOR3(0, 0, 0));
  m_Offsets.assign(pieces, D3DXVECTOR3(0, 0, 0));
  m_Velocities.assign(pieces, D3DXVECTOR3(0, 0, 0));
}

void CPShotGExplosion::CopyParams(CPShotSExplosion& clone) const {
  CPShotSExplosion::CopyParams(clone);
  // The pieces came along as children.
  static_cast<CPShotGExplosion&>(clone).SizeDebris();
}

bool CPShotGExplosion::SetParams(const std::vector<std::string>& tokens) {
  CPResourceManager* resources = GetResourceManager();
  // Token 0 is split on ","; the remaining tokens go to the plain explosion with their indices
  // shifted down by one.
  CPTokenizer names(ShotToken(tokens, 0), ",", true);
  for (std::string name; names.NextToken(name);) {
    CPSmartPtr<CPGameObject> piece =
        resources ? resources->LoadRenderObject(name + ".rdf", kMeshLayer) : CPSmartPtr<CPGameObject>();
    // A mesh that fails to load is skipped, so later pieces move up and child indices stop
    // matching list positions.
    if (piece) AddChild(piece);
  }
  SizeDebris();
  // With no tokens the rest is empty as well, instead of starting past the end.
  const std::vector<std::string> rest(tokens.begin() + (tokens.empty() ? 0 : 1), tokens.end());
  return CPShotSExplosion::SetParams(rest);
}

void CPShotGExplosion::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction) {
  CPShotSExplosion::Launch(position, direction);
  m_fTrailTimer = 0.0f;
  // Both bounds keep the loop inside the arrays and the children alike.
  for (size_t i = 0; i < children.size() && i < m_Offsets.size(); ++i) {
    m_Spins[i] = RandomVector(kSpinRange);
    m_Angles[i] = RandomVector(kPi);
    m_Offsets[i] = D3DXVECTOR3(0, 0, 0);
    // The speed is 2.5 plus up to 3; a draw of 0.5 gives 4 units a second along the x axis turned
    // by a random yaw, pitch and roll.
    const float speed = Random01() * kSpeedRange + kMinSpeed;
    const float roll = Random01() * kTwoPi;
    const float pitch = Random01() * kTwoPi;
    const float yaw = Random01() * kTwoPi;
    D3DXMATRIX heading;
    gfx::D3DXMatrixRotationYawPitchRoll(&heading, yaw, pitch, roll);
    const D3DXVECTOR3 ahead(speed, 0, 0);
    gfx::D3DXVec3TransformCoord(&m_Velocities[i], &ahead, &heading);
    if (children[i]) {
      PlacePiece(*children[i], m_Angles[i], m_Offsets[i]);
      // The piece is positioned at the centre with its starting orientation before the first
      // Update.
      children[i]->placed = true;
      children[i]->UpdateTransform();
    }
  }
}

bool CPShotGExplosion::Update() {
  const float dt = g_FrameDelta;
  m_fTrailTimer += dt;
  // The timer restarts at 0 and drops the surplus: at 0.03 seconds a frame it reaches 0.03, then
  // 0.06, which emits, so particles come every second frame.
  const bool emits = m_fTrailTimer > kTrailInterval;
  if (emits) m_fTrailTimer = 0.0f;
  for (size_t i = 0; i < children.size() && i < m_Offsets.size(); ++i) {
    // Angles and offsets grow linearly with time; nothing slows a piece.
    m_Angles[i] += m_Spins[i] * dt;
    m_Offsets[i] += m_Velocities[i] * dt;
    // A null child keeps moving in the arrays but gets no placement and no trail.
    if (!children[i]) continue;
    PlacePiece(*children[i], m_Angles[i], m_Offsets[i]);
    if (emits && g_pParticles) {
      // The explosion places itself after this step: the trail starts from
      // where it stood in the frame before.
      SPParticleEmission emission{};
      gfx::D3DXVec3TransformCoord(&emission.position, &m_Offsets[i], &worldMatrix);
      emission.velocity = D3DXVECTOR3(0, 0, 0);
      emission.size = kTrailSize;
      emission.growth = 0.0f;
      emission.lifetime = kTrailLifetime;
      emission.fade = 1.0f;
      g_pParticles->Emit(kTrailKind, emission);
    }
  }
  // The base decides the lifetime, so the debris vanish with the explosion once its pictures run
  // out.
  return CPShotSExplosion::Update();
}
