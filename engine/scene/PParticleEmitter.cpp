/*
 * Keeps the live particles of one emitter and turns them into quads that face the camera. The
 * manager adds particles through AddEmission or StartParticle and ages and moves them each frame
 * with UpdateParticles. While any particle lives, the manager hands the emitter to the render
 * block, which sizes its buffers from GetVertexCount and GetIndexCount before WriteVertices or
 * WriteIndices fills them. Each particle takes four vertices and six indices, in list order.
 */
#include "engine/scene/PParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PSprite.h"

CPParticleEmitter::CPParticleEmitter(std::string name, CPSmartPtr<CPMaterial> material, const SPEmitterLook& look)
    : m_Name(std::move(name)), m_pMaterial(std::move(material)), m_Look(look) {}

CPParticleEmitter::~CPParticleEmitter() = default;

void CPParticleEmitter::StartParticle(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& velocity,
                                      const gfx::D3DXVECTOR3& acceleration, float angle,
                                      const SPParticleHitCallback& hitCallback) {
  m_Particles.push_back(
      SPEmitterParticle{position, velocity, acceleration, angle, m_Look.size, 0.0f, position, hitCallback});
}

void CPParticleEmitter::AddEmission(const SPEmission& emission) {
  StartParticle(emission.position, emission.velocity, emission.acceleration, emission.angle,
                emission.hitCallback);
  // Follow-ups go through the manager, which looks each one up by name, so one may land in this
  // same emitter. Each shares this emission's position and angle.
  if (g_pParticles)
    for (const SPEffectDesc* follow = emission.next.get(); follow; follow = follow->next.get())
      g_pParticles->StartFollowUp(*follow, emission.position, emission.angle);
}

void CPParticleEmitter::Clear() {
  m_Particles.clear();
}

void CPParticleEmitter::UpdateParticles(float seconds) {
  // Particles a hit test starts in this emitter wait for the next frame.
  const size_t count = m_Particles.size();
  // Survivors are packed to the front in their order. Particles appended during the loop sit past
  // count, so this pass never visits them.
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    SPEmitterParticle p = std::move(m_Particles[i]);
    // Aging comes before moving. With lifetime 1, age 0.9 and a frame of 0.2, the age becomes 1.1
    // and the particle is dropped without moving. A NaN age is dropped too.
    p.age += seconds;
    // A particle is not drawn past its life.
    if (!(p.age < m_Look.lifetime)) continue;
    p.velocity += p.acceleration * seconds;
    p.previous = p.position;
    p.position += p.velocity * seconds;
    p.size += m_Look.growth * seconds;
    // The test works on this copy: what it does may grow the list.
    if (p.hitCallback) {
      // Copying the callback keeps it alive while it runs, even if the test replaces
      // p.hitCallback.
      const SPParticleHitCallback test = p.hitCallback;
      test(p);
      if (!(p.age < m_Look.lifetime)) continue;
    }
    m_Particles[kept++] = std::move(p);
  }
  // Only the vacated slots from kept to count are erased, so anything appended past count stays in
  // place.
  m_Particles.erase(m_Particles.begin() + static_cast<std::ptrdiff_t>(kept),
                    m_Particles.begin() + static_cast<std::ptrdiff_t>(count));
}

uint32_t CPParticleEmitter::ColorOf(const SPEmitterParticle& p) const {
  if (!m_Look.fade) return 0xFFFFFFFFu;
  // Worked example: lifetime 2 and age 0.5 give left 0.75 and alpha 191, truncated from 191.25, so
  // the colour is 0xBFFFFFFF. A lifetime of 0 or less gives alpha 0.
  const float left = m_Look.lifetime > 0.0f ? 1.0f - p.age / m_Look.lifetime : 0.0f;
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(left, 0.0f, 1.0f) * 255.0f);
  return (alpha << 24) | 0x00FFFFFFu;
}

int CPParticleEmitter::GetVertexCount() {
  return static_cast<int>(m_Particles.size()) * 4;
}

int CPParticleEmitter::GetIndexCount() {
  return static_cast<int>(m_Particles.size()) * 6;
}

void CPParticleEmitter::WriteVertices(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) {
  // The camera's right and up axes; without a camera the world's x and z
  // (the racing world stands on the x-y plane).
  gfx::D3DXVECTOR3 right(1, 0, 0), up(0, 0, 1), normal(0, -1, 0);
  if (g_pCurrentCamera) {
    // The rows of the view inverse are the camera's right, up and forward axes in world space. The
    // negated forward makes the normal point back at the camera.
    const gfx::D3DXMATRIX& facing = g_pCurrentCamera->GetViewInverse();
    right = gfx::D3DXVECTOR3(facing._11, facing._12, facing._13);
    up = gfx::D3DXVECTOR3(facing._21, facing._22, facing._23);
    normal = -gfx::D3DXVECTOR3(facing._31, facing._32, facing._33);
  }
  static constexpr float kCorner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  static constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (size_t i = 0; i < m_Particles.size(); ++i) {
    const SPEmitterParticle& p = m_Particles[i];
    const float c = std::cos(p.angle) * p.size, s = std::sin(p.angle) * p.size;
    const gfx::D3DXVECTOR3 r = right * c + up * s;
    const gfx::D3DXVECTOR3 u = up * c - right * s;
    const uint32_t colour = ColorOf(p);
    for (int k = 0; k < 4; ++k) {
      SPVertex& v = vertices[i * 4 + k];
      const gfx::D3DXVECTOR3 at = p.position + r * kCorner[k][0] + u * kCorner[k][1];
      v = SPVertex{at.x, at.y, at.z, normal.x, normal.y, normal.z, colour, 0, kUv[k][0], kUv[k][1], 0, 0};
    }
    // Corners run top-left, top-right, bottom-right, bottom-left, so the triangles b, b+1, b+2 and
    // b, b+2, b+3 cover the square. Particle i uses baseIndex + 4i to + 4i + 3.
    const uint16_t b = static_cast<uint16_t>(baseIndex + i * 4);
    const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                              b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::memcpy(indices + i * 6, quad, sizeof quad);
  }
}

// Writes the vertices into a throwaway buffer only to get indices based at 0, then copies those
// indices as raw bytes. With two particles, first is 0 and final is 7; with none, both are 0 and
// nothing is written.
void CPParticleEmitter::WriteIndices(uint8_t* destination, uint16_t& first, uint16_t& final) {
  std::vector<uint16_t> indices(m_Particles.size() * 6);
  std::vector<SPVertex> scratch(m_Particles.size() * 4);
  WriteVertices(scratch.data(), indices.data(), 0);
  if (!indices.empty()) std::memcpy(destination, indices.data(), indices.size() * sizeof(uint16_t));
  first = indices.empty() ? 0 : indices.front();
  final = indices.empty() ? 0 : indices.back();
}
