// Scene objects that segment and sphere queries can meet: a collision box
// of half side `half` around the object's origin, placed at a point.
#pragma once

#include "engine/core/PGameObject.h"
#include "engine/core/PObb.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

namespace racingtest {

template <class T>
CPSmartPtr<T> Boxed(CPSmartPtr<T> object, const gfx::D3DXVECTOR3& at, float half = 1.0f) {
  object->shadow = false;
  object->SetBoxData(CPObb(gfx::D3DXVECTOR3(0, 0, 0), gfx::D3DXVECTOR3(half, half, half)));
  object->parts.push_back(new CPObb(gfx::D3DXVECTOR3(0, 0, 0), gfx::D3DXVECTOR3(half, half, half)));
  object->SetPosition(at);
  object->UpdateTransform();
  return object;
}

}  // namespace racingtest
