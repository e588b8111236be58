// CPParticleEmitter: one named emitter of the launcher's particles manager,
// a render part holding the live particles of its entry in
// "Data\emitters.dat". Each emission starts one particle at its position
// with its velocity, acceleration and start angle; texture, effect, size,
// growth, lifetime and fade come from the emitter. The particles are drawn as
// squares facing the current camera through the renderer's frame block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PRenderPart.h"

struct SPEmitterParticle {
  gfx::D3DXVECTOR3 position;
  gfx::D3DXVECTOR3 velocity;
  gfx::D3DXVECTOR3 acceleration;
  float angle;  // radians, about the view axis
  float size;   // half the side of the square; the reach of its hit test
  float age;    // seconds since it started; past the life it is retired
  // Where the latest move started (the start point before the first).
  gfx::D3DXVECTOR3 previous{0, 0, 0};
  // Called after every move, while the particle lives on.
  SPParticleHitCallback hitCallback;
};

// What every particle of an emitter shares.
struct SPEmitterLook {
  float size = 1.0f;      // half the side of a new particle's square
  float growth = 0.0f;    // change of the size per second
  float lifetime = 1.0f;  // seconds
  bool fade = false;      // fades out over its lifetime
};

class CPParticleEmitter : public CPRenderPart {
 public:
  CPParticleEmitter(std::string name, CPSmartPtr<CPMaterial> material, const SPEmitterLook& look);
  ~CPParticleEmitter() override;

  int GetSize() const override { return static_cast<int>(sizeof(CPParticleEmitter)); }
  std::string GetDescription() const override { return "CPParticleEmitter - " + m_Name; }

  // One particle of the emission; each follow-up of its chain starts one in
  // its own emitter at this position plus the follow-up's offset.
  virtual void AddEmission(const SPEmission& emission);
  // Every particle gone.
  virtual void Clear();

  // Set while the emitter is in the manager's active list.
  bool IsActive() const { return m_bActive; }
  void SetActive(bool active) { m_bActive = active; }

  // One frame of `seconds`: every particle ages; those at the end of their
  // life leave, the others accelerate, move and grow, and then run their hit
  // test, which may end their life at once.
  void UpdateParticles(float seconds);
  // A new particle of this emitter's size.
  void StartParticle(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& velocity,
                     const gfx::D3DXVECTOR3& acceleration, float angle,
                     const SPParticleHitCallback& hitCallback = SPParticleHitCallback());
  bool HasParticles() const { return !m_Particles.empty(); }
  const std::vector<SPEmitterParticle>& GetParticles() const { return m_Particles; }
  const std::string& GetName() const { return m_Name; }
  const SPEmitterLook& GetLook() const { return m_Look; }

  // The colour of a particle (ARGB): opaque white, or with fade white whose
  // alpha falls from 255 to 0 over the lifetime.
  uint32_t ColorOf(const SPEmitterParticle& particle) const;

  // CPRenderPart
  bool IsBaked() const override { return false; }
  void SetBaked(bool) override {}
  int GetVertexCount() override;
  int GetIndexCount() override;
  void WriteVertices(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) override;
  void WriteIndices(uint8_t* destination, uint16_t& first, uint16_t& final) override;
  CPSmartPtr<CPMaterial> GetMaterial() const override { return m_pMaterial; }

 private:
  std::string m_Name;
  CPSmartPtr<CPMaterial> m_pMaterial;
  SPEmitterLook m_Look;
  std::vector<SPEmitterParticle> m_Particles;
  bool m_bActive = false;
};
