// CPParticlesManager: the game's particles. A kernel task (priority 9000,
// after the scripts, the level and the weapons system, before the renderer)
// that reads the particle kinds from "Data\particles.dat" when it starts and
// keeps one particle render object per kind. Callers add particles by kind
// name (Emit); every frame the manager moves and ages them and queues each
// kind that holds particles into the renderer's frame block. Clear removes
// them all (the level's stop).
//
// In the launcher the same manager is the effect spawner of the racing
// game: it reads its emitters, particle kinds and flames from
// "Data\emitters.dat" when it starts, hands effect descriptors (Emit of an
// SPEffectDesc) to the named emitter, moves the particles of the active
// emitters every frame and queues those emitters in the frame block, and
// gives game objects clones of its flame prototypes (CloneFlame).
//
// "Data\particles.dat" is plain text, one kind a line: the kind name, the
// texture and the effect, separated by blanks (quoted fields may hold
// blanks); further words are ignored. The particles' motion, size and life
// come from each emission, not from the file.
//
// "Data\emitters.dat" is plain text too, one record a line, fields
// separated by blanks (quoted fields may hold blanks):
//   emitter <name> <texture> <effect> <size> <growth> <lifetime> <fade 0|1>
//   kind <name> <emitter> <direction x y z> <speed> <acceleration x y z>
//        <spread degrees> <jitter x y z> [<param1> <param2> <param3> <flag1>]
//   flame <interval> <life> <kind name>...
// Flames are numbered by their order in the file from 0 (the flame type);
// a flame finds only the kinds of the lines above it.
// A line that cannot be read is reported and skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticleSystemBase.h"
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

class CPParticleSystem;

class CPParticlesManager : public CPTask, public CPFlameSource {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPParticlesObject>>;
  using KindMap = CPNameHashMap<CPSmartPtr<CPParticlesObject>>;

  static constexpr int32_t kPriority = 9000;
  static constexpr const char* kFileName = "Data\\particles.dat";
  static constexpr const char* kEmittersFileName = "Data\\emitters.dat";
  // The render layer of every particle material.
  static constexpr int32_t kMaterialLayer = 12;

  // No kinds, no particles; stores g_pParticles (and, as the source of
  // flames, g_pFlameSource).
  CPParticlesManager();
  // Releases the active list and the kinds; clears g_pParticles.
  ~CPParticlesManager() override;

  int GetSize() const override { return 84; }
  std::string GetDescription() const override { return "CPParticlesManager"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  // The launcher reads "Data\emitters.dat" (a missing file leaves the
  // spawner empty: effects are then ignored). The game reads the kinds from
  // the particles file: each line makes a particle
  // object whose material (layer 12) has the line's effect and its one
  // texture; a kind named again replaces the earlier object. False (the
  // kernel refuses the task) when the file cannot be read, else the task
  // base's Start.
  bool Start() override;
  // One frame. Launcher: each active emitter moves its particles; one that
  // still holds particles is queued in the frame block, an emptied one
  // leaves the active list. Game: each object of the active list updates its particles; one
  // that still holds particles is queued in the renderer's frame block (the
  // object alone), one that holds none leaves the list.
  void Update() override;

  // Adds one particle of the kind; a kind the file does not define is
  // ignored without a word.
  void Emit(std::string_view kind, const SPParticleEmission& emission);
  // Removes every particle: every emitter is cleared and the active lists
  // are emptied. The tables stay.
  void Clear();

  // ---- The launcher's effect spawner
  // Hands one emission made from the descriptor to its emitter (exact
  // name), which becomes active; an unknown name does nothing but draw the
  // start angle. The caller keeps the descriptor.
  void Emit(const SPEffectDesc& desc);
  // A follow-up of an emission: one particle in its own emitter at `origin`
  // plus its offset.
  void StartFollowUp(const SPEffectDesc& desc, const gfx::D3DXVECTOR3& origin, float angle);
  // A clone of the flame prototype of that type, or null for a type outside
  // the prototypes.
  CPSmartPtr<CPParticleSystemBase> CloneFlame(int32_t flameType) override;

  void AddEmitter(CPSmartPtr<CPParticleEmitter> emitter);
  void AddKind(const std::string& name, const SPParticleKind& kind);
  void AddFlame(CPSmartPtr<CPParticleSystem> prototype);
  CPParticleEmitter* GetEmitter(std::string_view name) const;
  // The kind table's entry (the particle systems normalise its direction).
  SPParticleKind* FindKind(std::string_view name);
  const std::vector<CPSmartPtr<CPParticleEmitter>>& GetActiveEmitters() const { return m_ActiveEmitters; }
  size_t GetEmitterCount() const { return m_Emitters.Size(); }
  size_t GetFlameCount() const { return m_Flames.size(); }
  // Reads emitters, kinds and flames from text in the emitters file's format.
  void LoadEmitters(const char* data, size_t size);

  // The object of a kind, or null.
  CPParticlesObject* GetKind(std::string_view kind) const;
  const KindMap& GetKinds() const { return m_Kinds; }
  // The objects that hold particles, in the order they got their first one.
  const ObjectList& GetActiveObjects() const { return m_Active; }

 private:
  bool StartGame();
  bool StartLauncher();
  void UpdateLauncher();
  void Activate(CPParticleEmitter* emitter);

  KindMap m_Kinds{100};
  ObjectList m_Active;

  std::vector<CPSmartPtr<CPParticleSystem>> m_Flames;
  CPNameHashMap<CPSmartPtr<CPParticleEmitter>> m_Emitters{100};
  std::vector<CPSmartPtr<CPParticleEmitter>> m_ActiveEmitters;
  CPNameHashMap<SPParticleKind> m_KindTable{100};
};
