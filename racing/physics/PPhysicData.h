// The physical description of a racing scene object, as the racing world
// uses it. The class is the engine's physics holder (one class for both
// sides): the engine declares it with its fields and fills it from the mesh
// files; the racing world defines here the operations that call the physics
// kit (CreateBody, RetireBody) and reaches the kit bodies behind its slots.
#pragma once

#include "engine/scene/PPhysicData.h"
#include "racing/world/PKitBody.h"
