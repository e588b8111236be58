// The race camera. Only what the race level reads of it is here so far: its
// two views (the scene's and the sky's perspective cameras). The chase
// logic, presets and view switching complete it.
#pragma once

#include <string>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/scene/PBaseCamera.h"

class CPCamera : public CPObject {
 public:
  CPCamera() : m_pView(new CPPerspectiveCamera()), m_pView2(new CPPerspectiveCamera()) {}

  int GetSize() const override { return 424; }
  std::string GetDescription() const override { return "CPCamera"; }

  // The first view, with a reference for the caller.
  CPSmartPtr<CPPerspectiveCamera> GetView() const { return m_pView; }
  CPSmartPtr<CPPerspectiveCamera> GetView2() const { return m_pView2; }

 private:
  CPSmartPtr<CPPerspectiveCamera> m_pView;
  CPSmartPtr<CPPerspectiveCamera> m_pView2;
};
