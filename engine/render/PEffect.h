// CPEffect: one compiled effect file of "Data\Effects" with the parameter
// handles the engine binds by name ("time", "tex0", "tex1", ...), and
// CPEffectManager, the cache that hands effects out by their spec string.
//
// Spec strings: in the launcher a comma-separated list, the file name first
// and then option words, of which only "shared" (exact case) is understood:
// it compiles the effect into the manager's effect pool. In the game the
// whole spec is the file name.
#pragma once

#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PDeviceResource.h"
#include "platform/gfx/Effect.h"

class CPTextureBlock;

class CPEffect : public CPObject, public CPDeviceResource {
 public:
  CPEffect();
  ~CPEffect() override;

  int GetSize() const override;
  // "CPEffect - " and the effect's request text.
  std::string GetDescription() const override;

  // Compiles the effect the request names; a file that cannot be read is
  // replaced by "simple.fx". False when the effect did not compile (the
  // manager then loads its fallback).
  bool Load(const std::string& spec);

  // Binds texture i of the block to the handle of "tex<i>", for every i
  // below both counts.
  void SetTextures(CPTextureBlock* block);

  void OnLostDevice() override;
  void OnResetDevice() override;

  // Null when no effect compiled: such an effect draws nothing.
  gfx::ID3DXEffect* GetD3DXEffect() const { return m_pEffect; }
  gfx::D3DXHANDLE GetTimeHandle() const { return m_hTime; }
  const std::vector<gfx::D3DXHANDLE>& GetTextureHandles() const { return m_TextureHandles; }
  const std::string& GetName() const { return m_Name; }

 private:
  bool Compile(const std::vector<uint8_t>& bytes, gfx::ID3DXEffectPool* pool, const std::string& file);

  std::vector<gfx::D3DXHANDLE> m_TextureHandles;
  gfx::ID3DXEffect* m_pEffect = nullptr;
  gfx::D3DXHANDLE m_hTime = nullptr;
  std::string m_Name;
};

class CPEffectManager;
extern CPEffectManager* g_pEffectManager;
inline CPEffectManager* GetEffectManager() {
  return g_pEffectManager;
}

class CPEffectManager {
 public:
  // The eight parameters of the shared effect, in their lookup order.
  enum ESharedHandle {
    kViewInv,
    kLight,
    kLightColor,
    kWorldViewProjection,
    kViewProjection,
    kWorldView,
    kAmbient,
    kCameraPos,
    kSharedHandleCount
  };
  static const char* const kSharedNames[kSharedHandleCount];

  // Sets the global pointer; in the launcher also makes the effect pool.
  CPEffectManager();
  // Releases the pool and the shared effect, forgets the cache (the effects
  // themselves belong to their holders) and clears the global pointer.
  virtual ~CPEffectManager();
  CPEffectManager(const CPEffectManager&) = delete;
  CPEffectManager& operator=(const CPEffectManager&) = delete;

  // The effect of exactly this spec, loaded on first request. An effect that
  // does not load is replaced by "error.fx" (launcher) or "simple.fx"
  // (game), cached under the request asked for. Never null.
  CPSmartPtr<CPEffect> GetEffect(const std::string& spec);
  // Takes every entry that holds this effect out of the cache.
  void Remove(CPEffect* effect);

  // The launcher's pool of shared parameters (null in the game).
  gfx::ID3DXEffectPool* GetPool() const { return m_pPool; }
  // The first effect compiled into the pool, and its handles of the eight
  // shared parameters (null where it has no such parameter).
  gfx::ID3DXEffect* GetSharedEffect() const { return m_pSharedEffect; }
  gfx::D3DXHANDLE GetSharedHandle(ESharedHandle which) const { return m_SharedHandles[which]; }
  // Makes `effect` the shared effect unless there is one already.
  void OfferSharedEffect(gfx::ID3DXEffect* effect);

  size_t GetCachedCount() const { return m_Cache.Size(); }

 private:
  CPNameHashMap<CPEffect*> m_Cache{100};
  gfx::ID3DXEffectPool* m_pPool = nullptr;
  gfx::ID3DXEffect* m_pSharedEffect = nullptr;  // holds a reference
  gfx::D3DXHANDLE m_SharedHandles[kSharedHandleCount] = {};
};
