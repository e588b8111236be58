// CPParticlesObject: the render object of one particle kind. It owns the
// kind's live particles, moves and ages them once per frame for the
// particles manager, and writes each as a square parallel to the x-y plane
// (the plane the game camera looks at), so all particles of a kind are one
// batch with one material. It is never added to the scene: the particles
// manager queues it in the renderer's frame block while it holds particles.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/PGameObject.h"
#include "platform/gfx/D3DX9Math.h"

// One live particle.
struct SPParticle {
  gfx::D3DXVECTOR3 position;  // centre, world coordinates
  gfx::D3DXVECTOR3 velocity;  // world units per second
  float growth;               // change of the size per second
  float size;                 // half the side of the square
  float age;                  // seconds since it was emitted
  float lifetime;             // seconds
  uint8_t fade;               // 1: fades out over its lifetime; 0: stays opaque
};

class CPParticlesObject : public CPGameObject {
 public:
  using ParticleList = std::vector<SPParticle>;

  // Named "particles"; its geometry changes every frame (not static).
  CPParticlesObject();
  ~CPParticlesObject() override;

  // 4 vertices and 6 indices per particle.
  int GetVertexCount() const override;
  int GetIndexCount() const override;
  // Writes every particle in list order: four corners at the particle's
  // depth with texture coordinates (0,0), (1,0), (1,1), (0,1) and the
  // particle's colour, and the two triangles (b, b+1, b+2) and
  // (b, b+2, b+3) with b = baseIndex + 4i. Positions are world coordinates;
  // the object's own matrices are not applied.
  void WriteGeometry(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) override;

  // One frame of g_FrameDelta seconds: every particle moves by its velocity
  // and grows by its growth; a particle whose age is past its lifetime at
  // the start of the frame is removed, every other one ages.
  void UpdateParticles();

  // Appends a particle (emission order is list order).
  void AddParticle(const SPParticle& particle) { m_Particles.push_back(particle); }
  // Frees every particle.
  void FreeParticles();
  bool HasParticles() const { return !m_Particles.empty(); }
  const ParticleList& GetParticles() const { return m_Particles; }

  // The colour a particle is written with (ARGB): opaque white when it does
  // not fade; when it fades, transparent white once its age has reached its
  // lifetime, else black with an alpha that falls from 255 towards 0 in
  // steps of 1/256 of the lifetime.
  static uint32_t ColorOf(const SPParticle& particle);

 private:
  ParticleList m_Particles;
};
