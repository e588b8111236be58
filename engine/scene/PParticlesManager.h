// CPParticlesManager: the game's particles. A kernel task (priority 9000,
// after the scripts, the level and the weapons system, before the renderer)
// that reads the particle kinds from "Data\particles.dat" when it starts and
// keeps one particle render object per kind. Callers add particles by kind
// name (Emit); every frame the manager moves and ages them and queues each
// kind that holds particles into the renderer's frame block. Clear removes
// them all (the level's stop).
//
// "Data\particles.dat" is plain text, one kind a line: the kind name, the
// texture and the effect, separated by blanks (quoted fields may hold
// blanks); further words are ignored. The particles' motion, size and life
// come from each emission, not from the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "engine/scene/PParticlesObject.h"
#include "platform/gfx/D3DX9Math.h"

// What a caller hands to Emit: one new particle.
struct SPParticleEmission {
  gfx::D3DXVECTOR3 position;  // centre, world coordinates
  gfx::D3DXVECTOR3 velocity;  // world units per second
  float size;                 // half the side of the square
  float growth;               // change of the size per second
  float lifetime;             // seconds
  float fade;                 // 0: stays opaque; any other value: fades out over its lifetime
};
static_assert(sizeof(SPParticleEmission) == 40, "the emission record is 40 bytes");

class CPParticlesManager;
extern CPParticlesManager* g_pParticles;

class CPParticlesManager : public CPTask {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPParticlesObject>>;
  using KindMap = CPNameHashMap<CPSmartPtr<CPParticlesObject>>;

  static constexpr int32_t kPriority = 9000;
  static constexpr const char* kFileName = "Data\\particles.dat";
  // The render layer of every particle material.
  static constexpr int32_t kMaterialLayer = 12;

  // No kinds, no particles; stores g_pParticles.
  CPParticlesManager();
  // Releases the active list and the kinds; clears g_pParticles.
  ~CPParticlesManager() override;

  int GetSize() const override { return 84; }
  std::string GetDescription() const override { return "CPParticlesManager"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  // Reads the kinds from the particles file: each line makes a particle
  // object whose material (layer 12) has the line's effect and its one
  // texture; a kind named again replaces the earlier object. False (the
  // kernel refuses the task) when the file cannot be read, else the task
  // base's Start.
  bool Start() override;
  // One frame: each object of the active list updates its particles; one
  // that still holds particles is queued in the renderer's frame block (the
  // object alone), one that holds none leaves the list.
  void Update() override;

  // Adds one particle of the kind; a kind the file does not define is
  // ignored without a word.
  void Emit(std::string_view kind, const SPParticleEmission& emission);
  // Removes every particle.
  void Clear();

  // The object of a kind, or null.
  CPParticlesObject* GetKind(std::string_view kind) const;
  const KindMap& GetKinds() const { return m_Kinds; }
  // The objects that hold particles, in the order they got their first one.
  const ObjectList& GetActiveObjects() const { return m_Active; }

 private:
  KindMap m_Kinds{100};
  ObjectList m_Active;
};
