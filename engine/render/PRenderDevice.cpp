/*
 * Holds the single device pointer that SetRenderDevice replaces and GetRenderDevice returns.
 */
#include "engine/render/PRenderDevice.h"

namespace {
gfx::IDirect3DDevice9* g_pDevice = nullptr;
}

gfx::IDirect3DDevice9* GetRenderDevice() {
  return g_pDevice;
}

void SetRenderDevice(gfx::IDirect3DDevice9* device) {
  g_pDevice = device;
}
