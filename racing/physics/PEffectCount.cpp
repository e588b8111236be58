#include "racing/physics/PEffectCount.h"

#include <algorithm>
#include <vector>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"

namespace {

// One counted emission: alive from its start until its particle's lifetime
// has passed on the frame clock the particles age by.
struct SPCountedEffect {
  double start;
  double end;
};

std::vector<SPCountedEffect>& Effects() {
  static std::vector<SPCountedEffect> effects;
  return effects;
}

void DropEnded() {
  const double now = g_TotalTime;
  auto& effects = Effects();
  // A clock that went back (the timer started over) ends them all.
  effects.erase(std::remove_if(effects.begin(), effects.end(),
                               [now](const SPCountedEffect& e) { return now >= e.end || now < e.start; }),
                effects.end());
}

}  // namespace

int32_t EffectCount() {
  DropEnded();
  return static_cast<int32_t>(Effects().size());
}

void CountEffect(std::string_view emitterName) {
  const CPParticleEmitter* emitter = g_pParticles ? g_pParticles->GetEmitter(emitterName) : nullptr;
  if (!emitter) return;
  const double now = g_TotalTime;
  Effects().push_back(SPCountedEffect{now, now + static_cast<double>(emitter->GetLook().lifetime)});
}

void ResetEffectCount() {
  Effects().clear();
}
