// The launcher's effect records: what callers hand to the particles manager
// (SPEffectDesc, a head with a chain of follow-ups), what an emitter receives
// (SPEmission) and one entry of the particle-kind table (SPParticleKind).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

struct SPEffectDesc {
  SPEffectDesc() = default;
  // Destroys the follow-up chain (iteratively: a long chain cannot exhaust
  // the stack) and releases the attached object.
  ~SPEffectDesc();
  SPEffectDesc(const SPEffectDesc&) = delete;
  SPEffectDesc& operator=(const SPEffectDesc&) = delete;

  // Copies name, vectors, parameters and flags of `source` and of each of its
  // follow-ups into a fresh chain below this one; values stay 0 and no
  // object is attached anywhere.
  void CopyChain(const SPEffectDesc& source);

  std::string name;  // the emitter's name
  gfx::D3DXVECTOR3 position{0, 0, 0};
  gfx::D3DXVECTOR3 velocity{0, 0, 0};
  gfx::D3DXVECTOR3 acceleration{0, 0, 0};
  // The emitter's own parameters, passed on unchanged.
  float param1 = 0.0f;
  float param2 = 0.0f;
  float param3 = 0.0f;
  bool flag1 = false;
  bool flag2 = false;
  std::unique_ptr<SPEffectDesc> next;  // the follow-up
  int32_t value = 0;
  CPSmartPtr<CPObject> attached;
};

struct SPEmission {
  gfx::D3DXVECTOR3 position{0, 0, 0};
  gfx::D3DXVECTOR3 unset1{0, 0, 0};
  gfx::D3DXVECTOR3 velocity{0, 0, 0};
  gfx::D3DXVECTOR3 zero{0, 0, 0};
  gfx::D3DXVECTOR3 acceleration{0, 0, 0};
  float param2 = 0.0f;
  float param1 = 0.0f;
  int32_t zero2 = 0;
  float param3 = 0.0f;
  bool flag1 = false;
  int32_t unset2 = 0;
  float angle = 0;  // start angle, radians
  bool flag2 = false;
  std::unique_ptr<SPEffectDesc> next;  // owned copy of the follow-up chain
  int32_t value = 0;
  CPSmartPtr<CPObject> attached;
};

struct SPParticleKind {
  int32_t param3 = 0;
  int32_t param2 = 0;
  gfx::D3DXVECTOR3 direction{0, 0, 1};  // axis of the emission cone
  float speed = 0;
  gfx::D3DXVECTOR3 acceleration{0, 0, 0};
  int32_t param1 = 0;
  bool flag1 = false;
  std::string emitter;  // the emitter that receives the emission
  int32_t spread = 0;   // full opening angle of the cone, degrees
  gfx::D3DXVECTOR3 jitter{0, 0, 0};  // half-extent per axis of the start offset
};
