// The renderer's one sky: replaced whole by each level that sets one, and
// drawn first in each of the launcher's frames.
#include <cstdio>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/sky/PSkyScape.h"
#include "platform/gfx/D3DX9Math.h"

using namespace gfx;

void CPRender::SPSkyDeleter::operator()(CPSkyScape* sky) const {
  delete sky;
}

void CPRender::SetSky(int number) {
  m_pSky.reset();
  char name[32];
  std::snprintf(name, sizeof name, "skyscape%d.txt", number);
  m_pSky.reset(new CPSkyScape());
  m_pSky->Load(name);
}

bool CPRender::DrawSky() {
  if (!m_pSky || !m_pDevice) return false;
  // The scene camera: the first camera the scene's layers draw with.
  const CPBaseCamera* camera = nullptr;
  for (const auto& [key, layer] : m_Layers)
    if (key < kLauncherScreenLayer && layer->count > 0 && layer->camera) {
      camera = layer->camera.Get();
      break;
    }
  // Without a scene there is nothing to see the sky from.
  if (!camera) return false;

  // The sky is built around a viewer at its origin, so it is seen through
  // the camera's turn alone, out to the far plane the launcher's cameras
  // keep for it: it stays around the viewer wherever the camera goes.
  const auto* perspective = dynamic_cast<const CPPerspectiveCamera*>(camera);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  m_pDevice->SetTransform(D3DTS_WORLD, &identity);
  m_pDevice->SetTransform(D3DTS_VIEW, perspective ? &perspective->GetRotationView() : &camera->GetViewMatrix());
  m_pDevice->SetTransform(D3DTS_PROJECTION,
                          perspective ? &perspective->GetFarProjection() : &camera->GetProjectionMatrix());
  const bool sunApplies = m_pSky->HasSun();
  m_pSky->Render(g_FrameDelta);
  // What the scene draws before its own camera's layer is seen as the
  // camera sees it.
  m_pDevice->SetTransform(D3DTS_VIEW, &camera->GetViewMatrix());
  m_pDevice->SetTransform(D3DTS_PROJECTION, &camera->GetProjectionMatrix());
  return sunApplies;
}
