/*
 * Holds the flame source global, which the particles manager sets and clears.
 */
#include "engine/scene/PParticleSystemBase.h"

CPFlameSource* g_pFlameSource = nullptr;
