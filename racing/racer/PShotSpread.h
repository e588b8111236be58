// The random spread of shots around an aim direction, shared by the racers'
// guns and the creatures' ranged attacks: a shot leaves along (0, 1, 0)
// rolled by up to the spread and spun about the y axis by a random yaw,
// then turned onto the aim.
#pragma once

#include "platform/gfx/D3DX9Math.h"

// The rotation that takes (0, 1, 0) onto the aim direction (unit length):
// about (0, 1, 0) x aim by the clamped arc cosine of aim.y.
gfx::D3DXMATRIX TurnOntoAim(const gfx::D3DXVECTOR3& aim);
// One shot's direction: two fresh uniform numbers r1 and r2, in that order,
// give the roll spread x r1 and the yaw 2 pi x r2.
gfx::D3DXVECTOR3 ConeDirection(const gfx::D3DXMATRIX& ontoAim, float spread);
