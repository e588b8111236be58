#include "engine/scene/PParticlesObject.h"

#include "engine/kernel/PGlobalTimer.h"

CPParticlesObject::CPParticlesObject() : CPGameObject("particles") {
  staticGeometry = false;
}

CPParticlesObject::~CPParticlesObject() {
  FreeParticles();
}

int CPParticlesObject::GetVertexCount() const {
  return static_cast<int>(m_Particles.size() * 4);
}

int CPParticlesObject::GetIndexCount() const {
  return static_cast<int>(m_Particles.size() * 6);
}

void CPParticlesObject::FreeParticles() {
  m_Particles.clear();
}

uint32_t CPParticlesObject::ColorOf(const SPParticle& particle) {
  if (!particle.fade) return 0xFFFFFFFFu;
  if (particle.lifetime <= particle.age) return 0x00FFFFFFu;
  // (lifetime - age) / lifetime lies in (0, 1] here, so the factor lies in
  // (0, 256]. A particle of age 0 would give 256, which does not fit the
  // alpha byte: it is as opaque as the byte allows. A factor that is not a
  // number (a lifetime that is not finite) counts as transparent.
  const float factor = (particle.lifetime - particle.age) * 256.0f / particle.lifetime;
  uint32_t alpha = 0;
  if (factor >= 255.0f)
    alpha = 255;
  else if (factor > 0.0f)
    alpha = static_cast<uint32_t>(factor);
  return alpha << 24;
}

void CPParticlesObject::WriteGeometry(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) {
  // The corners in the order written, with their texture coordinates.
  static constexpr float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  static constexpr float kTexture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  uint16_t b = baseIndex;
  for (const SPParticle& p : m_Particles) {
    const uint32_t color = ColorOf(p);
    for (int k = 0; k < 4; ++k) {
      SPVertex& v = *vertices++;
      v.x = p.position.x + kCorner[k][0] * p.size;
      v.y = p.position.y + kCorner[k][1] * p.size;
      v.z = p.position.z;
      // Facing the game camera, which looks along -z.
      v.nx = 0.0f, v.ny = 0.0f, v.nz = 1.0f;
      v.diffuse = color;
      v.specular = 0;
      v.u = v.u2 = kTexture[k][0];
      v.v = v.v2 = kTexture[k][1];
    }
    const uint16_t triangles[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                   b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    for (uint16_t index : triangles) *indices++ = index;
    b = static_cast<uint16_t>(b + 4);
  }
}

void CPParticlesObject::UpdateParticles() {
  const float dt = g_FrameDelta;
  // Removal keeps the order of the particles that stay.
  size_t kept = 0;
  for (size_t i = 0; i < m_Particles.size(); ++i) {
    SPParticle& p = m_Particles[i];
    p.position += dt * p.velocity;
    p.size += dt * p.growth;
    if (p.age > p.lifetime) continue;
    p.age += dt;
    if (kept != i) m_Particles[kept] = p;
    ++kept;
  }
  m_Particles.resize(kept);
}
