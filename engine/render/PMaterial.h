// CPMaterial: the unit by which geometry is batched and drawn, one effect,
// one texture block and one render layer number; and CPMaterialManager, the
// cache that gives the one material of each combination and owns the
// texture and effect caches.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PEffect.h"
#include "engine/render/PTextureBlock.h"

class CPIVBlock;

class CPMaterial : public CPObject {
 public:
  // Holds a reference to the effect and to the block.
  CPMaterial(int32_t layer, CPEffect* effect, CPTextureBlock* textures);
  // Leaves the cache, then releases the block and the effect.
  ~CPMaterial() override;

  int GetSize() const override;
  // Launcher: "CPMaterial - " and the effect's spec; game: "CPMaterial".
  std::string GetDescription() const override;

  CPEffect* GetEffect() const { return m_pEffect.Get(); }
  CPTextureBlock* GetTextureBlock() const { return m_pTextures.Get(); }
  int32_t GetLayer() const { return m_nLayer; }

  // Queues a geometry block with indices for this frame (with "bboxes" set,
  // its objects' collision boxes go to the renderer), and presents the
  // material to the renderer when it is not registered. Nothing without a
  // renderer.
  void AddBlock(CPIVBlock* block);
  // Draws every queued block in order through the renderer and empties the
  // queue; false when the queue was empty.
  bool DrawBlocks();

  // The geometry blocks queued for this frame (no references) and whether
  // the renderer holds an entry for the material: the renderer's frame
  // fills and empties them.
  std::vector<CPIVBlock*>& GetBlockQueue() { return m_Blocks; }
  bool IsRegistered() const { return m_bRegistered; }
  void SetRegistered(bool registered) { m_bRegistered = registered; }

 private:
  CPSmartPtr<CPEffect> m_pEffect;
  CPSmartPtr<CPTextureBlock> m_pTextures;
  std::vector<CPIVBlock*> m_Blocks;
  int32_t m_nLayer;
  bool m_bRegistered = false;
  std::string m_EffectSpec;
};

class CPMaterialManager;
extern CPMaterialManager* g_pMaterialManager;
inline CPMaterialManager* GetMaterialManager() {
  return g_pMaterialManager;
}

class CPMaterialManager {
 public:
  // Sets the global pointer, then makes the texture cache and the effect cache.
  CPMaterialManager();
  // Deletes the texture cache, then the effect cache; forgets the materials
  // (they belong to their holders) and clears the global pointer.
  virtual ~CPMaterialManager();
  CPMaterialManager(const CPMaterialManager&) = delete;
  CPMaterialManager& operator=(const CPMaterialManager&) = delete;

  // The one material of this layer, effect spec and ordered texture specs.
  // Missing effects and textures arrive as the caches' fallbacks, so a
  // material is always returned.
  CPSmartPtr<CPMaterial> GetMaterial(int32_t layer, const std::string& effect,
                                     const std::vector<std::string>& textures);
  // Takes every entry for this material out of the cache.
  void Remove(CPMaterial* material);
  // Empties the block queue of every cached material.
  void ClearFrame();

  size_t GetCount() const { return m_Materials.size(); }

 private:
  std::list<CPMaterial*> m_Materials;  // creation order, no references
  CPTextureManager* m_pTextureManager = nullptr;
  CPEffectManager* m_pEffectManager = nullptr;
};
