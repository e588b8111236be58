/*
 * Runs a particle system as a kernel task that, at a fixed interval, builds one chained effect
 * descriptor from its copied particle kinds and hands it to the particles manager. Update turns
 * frame time into emissions through an accumulator, and each emission may damage the target and
 * the owner's root. The age decides when a positive life stops the task and when the root's
 * material is applied again.
 */
#include "engine/scene/PParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticlesManager.h"
#include "platform/win/Random.h"

namespace {

constexpr float kRandScale = 0.000030518509f;  // 1 / 32767
constexpr float kDegree = 0.017453292f;

}  // namespace

CPParticleSystem::CPParticleSystem(CPGameObject* owner, const std::vector<std::string>& kindNames)
    : m_KindNames(kindNames), m_pOwner(owner) {
  for (const std::string& name : kindNames) {
    SPParticleKind* entry = g_pParticles ? g_pParticles->FindKind(name) : nullptr;
    if (!entry) continue;
    // The manager's own table entry is normalised in place before the copy is made, so later
    // systems built from the same kind see it already normalised.
    gfx::D3DXVec3Normalize(&entry->direction, &entry->direction);
    m_Kinds.push_back(*entry);
  }
}

CPParticleSystem::~CPParticleSystem() = default;

void CPParticleSystem::SetTarget(CPSmartPtr<CPGameObject> target) {
  m_pTarget = std::move(target);
}

bool CPParticleSystem::Start() {
  m_fAccumulator = 0.0f;
  m_fAge = 0.0f;
  return CPTask::Start();
}

void CPParticleSystem::Update() {
  // Worked example: interval 0.5, accumulator 0.3 and a frame of 0.4 give 0.7, which makes one
  // emission, leaves the accumulator at 0.2 and adds 0.5 to the age. The later correction adds 0.2
  // − 0.3, so the age grows by the frame's 0.4.
  const float before = m_fAccumulator;
  m_fAccumulator += g_FrameDelta;
  // The material is applied again once, on the update where the age crosses half the life. With
  // the default negative life, the half lies below 0 and it never happens.
  const bool beforeHalf = m_fLife * 0.5f > m_fAge;
  int emissions = 0;
  // The test is strict, so an accumulator exactly equal to the interval waits for more time.
  while (m_fAccumulator > m_fInterval && emissions < kMaxEmissionsPerUpdate) {
    ++emissions;
    if (m_pTarget) {
      const gfx::D3DXVECTOR3 at = m_pTarget->GetPosition();
      gfx::D3DXVECTOR3 direction;
      direction.x = static_cast<float>(win::rand()) / 32767.0f - 0.5f;
      direction.y = static_cast<float>(win::rand()) / 32767.0f - 0.5f;
      direction.z = static_cast<float>(win::rand()) / 32767.0f - 0.5f;
      m_pTarget->Damage(at, direction, m_fDamage, 0, false);
    }
    m_fAccumulator -= m_fInterval;
    m_fAge += m_fInterval;
    if (m_pOwner) {
      const gfx::D3DXVECTOR3 zero(0, 0, 0);
      if (CPSmartPtr<CPGameObject> root = m_pOwner->GetRoot()) root->Damage(zero, zero, m_fDamage, 0, false);
    }
    EmitAll();
    if (m_fLife > 0.0f && m_fAge > m_fLife) Stop();
  }
  if (beforeHalf && m_fLife * 0.5f <= m_fAge && m_pOwner) {
    if (CPSmartPtr<CPGameObject> root = m_pOwner->GetRoot()) root->ApplyMaterial();
  }
  m_fAge += m_fAccumulator - before;
  // Time owed beyond the bound is dropped, keeping only the part of an
  // interval already under way (the age has counted the whole frame).
  if (m_fAccumulator > m_fInterval)
    m_fAccumulator = m_fInterval > 0.0f ? std::fmod(m_fAccumulator, m_fInterval) : 0.0f;
}

void CPParticleSystem::BuildDescriptor(const SPParticleKind& kind, bool head, SPEffectDesc& out) const {
  out.name = kind.emitter;
  gfx::D3DXVECTOR3 p;
  // Each offset is 2·r·j − j, where r is the draw scaled by kRandScale. A draw of 0 gives −j and a
  // draw of 32767 gives +j.
  p.x = 2.0f * (static_cast<float>(win::rand()) * kRandScale) * kind.jitter.x - kind.jitter.x;
  p.y = 2.0f * (static_cast<float>(win::rand()) * kRandScale) * kind.jitter.y - kind.jitter.y;
  p.z = 2.0f * (static_cast<float>(win::rand()) * kRandScale) * kind.jitter.z - kind.jitter.z;
  gfx::D3DXMATRIX m;
  if (m_pOwner)
    m = m_pOwner->worldMatrix;
  else
    gfx::D3DXMatrixIdentity(&m);
  // Only the head gets the owner's world translation. The followers' positions stay offsets, which
  // the manager adds to the head's position when it starts them.
  if (head) p += gfx::D3DXVECTOR3(m._41, m._42, m._43);
  out.position = p;

  const float a = static_cast<float>(win::rand() % 360) * kDegree;
  // A spread of 1 or -1 halves to 0: no cone, as a spread of 0.
  const int32_t halfSpread = kind.spread / 2;
  const int draw = win::rand();
  // The azimuth a runs from 0 to 359 degrees, and the tilt b from +z stays under half the spread.
  // For example, a spread of 90 gives 0 to 44 degrees for a non-negative draw.
  const float b = halfSpread == 0 ? 0.0f : static_cast<float>(draw % halfSpread) * kDegree;
  gfx::D3DXVECTOR3 v(kind.speed * std::sin(b) * std::cos(a), kind.speed * std::sin(b) * std::sin(a),
                     kind.speed * std::cos(b));

  const gfx::D3DXVECTOR3& d = kind.direction;
  // The turn is about z × d, by the angle between +z and d. The owner's world matrix then rotates
  // the result without its translation.
  const gfx::D3DXVECTOR3 axis(-d.y, d.x, 0.0f);
  const float angle = std::acos(std::clamp(d.z, -1.0f, 1.0f));
  gfx::D3DXMATRIX turn;
  if (axis.x != 0.0f || axis.y != 0.0f)
    gfx::D3DXMatrixRotationAxis(&turn, &axis, angle);
  else if (d.z < 0.0f)  // straight down: half a turn about x (an axis of length 0 has no direction)
    gfx::D3DXMatrixRotationX(&turn, angle);
  else
    gfx::D3DXMatrixIdentity(&turn);
  gfx::D3DXVECTOR3 turned;
  gfx::D3DXVec3TransformNormal(&turned, &v, &turn);
  gfx::D3DXVec3TransformNormal(&out.velocity, &turned, &m);

  out.acceleration = kind.acceleration;
  out.param1 = kind.param1;
  out.param2 = kind.param2;
  out.param3 = kind.param3;
  out.flag1 = kind.flag1;
  out.flag2 = false;
  out.next.reset();
  out.value = 0;
  out.attached = nullptr;
}

void CPParticleSystem::EmitAll() const {
  SPEffectDesc head;
  SPEffectDesc* tail = nullptr;
  for (const SPParticleKind& kind : m_Kinds) {
    if (!tail) {
      BuildDescriptor(kind, true, head);
      tail = &head;
    } else {
      tail->next = std::make_unique<SPEffectDesc>();
      BuildDescriptor(kind, false, *tail->next);
      tail = tail->next.get();
    }
  }
  if (g_pParticles) g_pParticles->Emit(head);
}

CPSmartPtr<CPParticleSystem> CPParticleSystem::Copy() const {
  // The constructor looks the kinds up again; the copied lists below replace what it found. The
  // accumulator and age start at 0.
  CPSmartPtr<CPParticleSystem> copy = new CPParticleSystem(m_pOwner, m_KindNames);
  copy->m_fInterval = m_fInterval;
  copy->m_fLife = m_fLife;
  copy->m_fDamage = m_fDamage;
  copy->m_pTarget = m_pTarget;
  copy->m_KindNames = m_KindNames;
  copy->m_Kinds = m_Kinds;
  return copy;
}

void CPParticleSystem::Clone(CPSmartPtr<CPTask>* out) const {
  if (out) *out = Copy().Get();
}

CPSmartPtr<CPParticleSystemBase> CPParticleSystem::CloneSystem() const {
  return Copy().Get();
}
