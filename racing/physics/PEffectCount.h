// The sparks and dust puffs alive, program-wide. Every spark of a collision
// and every dust puff of a sliding wheel adds one and is counted until its
// emitter's particle lifetime has passed (an emission whose emitter does not
// exist makes no particle and ends at once), so the cap of 40 holds at any
// moment instead of stopping sparks and dust for good once 40 were made.
#pragma once

#include <cstdint>
#include <string_view>

// The count now.
int32_t EffectCount();
// One emission of the named emitter has started.
void CountEffect(std::string_view emitterName);
// Forgets every emission (tests, a new program run).
void ResetEffectCount();
