// CPParticleSystem: the render part of a launcher particle object (kind 4)
// and a kernel task. While it runs it emits, every interval, one chained
// effect descriptor built from its particle kinds through the particles
// manager; each emission may damage a target and the owner's root, and
// half-way through a positive life the root's material is applied again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PParticleSystemBase.h"

class CPParticleSystem : public CPParticleSystemBase {
 public:
  // The most emissions one update makes. A frame at the finest interval our
  // data uses (0.08 for the flames) needs one or two; 64 still covers a
  // stall of five seconds at that interval. Beyond it the time owed is
  // dropped: it is the backlog of a stalled frame, or an interval so small
  // that the accumulator cannot even shrink by it in float, and paying it
  // would hold up the frame for a puff of smoke.
  static constexpr int kMaxEmissionsPerUpdate = 64;

  // Copies, in order, each named kind of the manager's kind table (whose
  // direction is normalised there first); names it lacks are skipped.
  CPParticleSystem(CPGameObject* owner, const std::vector<std::string>& kindNames);
  ~CPParticleSystem() override;

  int GetSize() const override { return static_cast<int>(sizeof(CPParticleSystem)); }
  std::string GetDescription() const override { return "CPParticleSystem"; }
  int32_t GetTaskType() const override { return 1; }

  // Accumulator and age back to 0, then the task base's start.
  bool Start() override;
  void Update() override;
  void Clone(CPSmartPtr<CPTask>* out) const override;

  // CPParticleSystemBase
  void SetOwner(CPGameObject* owner) override { m_pOwner = owner; }
  CPSmartPtr<CPParticleSystemBase> CloneSystem() const override;

  // The time between emissions. Whoever reads it from a file refuses one
  // that is not positive; an update bounds its emissions whatever it is.
  void SetInterval(float interval) { m_fInterval = interval; }
  void SetLife(float life) { m_fLife = life; }
  void SetDamage(float damage) { m_fDamage = damage; }
  void SetTarget(CPSmartPtr<CPGameObject> target);

  float GetInterval() const { return m_fInterval; }
  float GetLife() const { return m_fLife; }
  float GetAge() const { return m_fAge; }
  float GetAccumulator() const { return m_fAccumulator; }
  CPGameObject* GetOwner() const { return m_pOwner; }
  const std::vector<SPParticleKind>& GetKinds() const { return m_Kinds; }
  const std::vector<std::string>& GetKindNames() const { return m_KindNames; }

  // One descriptor of the kind, drawing win::rand in the order the system
  // always has; only the head of a chain gets the owner's position.
  void BuildDescriptor(const SPParticleKind& kind, bool head, SPEffectDesc& out) const;
  // One chained descriptor of all kinds, handed to the particles manager.
  void EmitAll() const;

 private:
  CPSmartPtr<CPParticleSystem> Copy() const;

  std::vector<SPParticleKind> m_Kinds;
  std::vector<std::string> m_KindNames;
  float m_fAccumulator = 0.0f;
  float m_fInterval = 0.5f;
  float m_fLife = -1.0f;
  float m_fAge = 0.0f;
  float m_fDamage = 0.0f;
  CPSmartPtr<CPGameObject> m_pTarget;
  CPGameObject* m_pOwner = nullptr;
};
