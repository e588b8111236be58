// The Direct3D device that resources are created on: the renderer's. The
// renderer sets it when its device exists and clears it when it releases
// the device; without a renderer (the launcher) it is null, and effects and
// textures load as their empty fallbacks.
#pragma once

namespace gfx {
class IDirect3DDevice9;
}

gfx::IDirect3DDevice9* GetRenderDevice();
// No reference is taken: the renderer keeps the device alive while it is set.
void SetRenderDevice(gfx::IDirect3DDevice9* device);
