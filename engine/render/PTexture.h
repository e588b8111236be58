// CPTexture: one texture of "Data\Textures", and CPTextureManager, the cache
// that hands textures out by their spec string and keeps the texture blocks.
//
// Spec strings: in the launcher a comma-separated list, the file name first
// and then option words compared exactly: "nomip" (one mip level) and
// "cube" (a cube texture). A launcher whose file is not there as a loose file
// reads the same name ending in "jpg" instead. In the game the whole spec is
// the file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3D9.h"

class CPTextureBlock;

class CPTexture : public CPObject {
 public:
  CPTexture() = default;
  ~CPTexture() override;

  int GetSize() const override;
  // "CPTexture - " and the name.
  std::string GetDescription() const override;

  // Reads and creates the texture; false when the file cannot be read or
  // the picture not made (the manager then loads "error.tga").
  bool Load(const std::string& spec);

  // The 2D texture (null for a cube texture and before a load).
  gfx::IDirect3DTexture9* GetD3DTexture() const { return m_pTexture; }
  gfx::IDirect3DCubeTexture9* GetCubeTexture() const { return m_pCubeTexture; }
  // Whichever of the two the texture has.
  gfx::IDirect3DBaseTexture9* GetBaseTexture() const;
  const std::string& GetName() const { return m_Name; }
  bool IsCube() const { return m_bIsCube; }
  uint32_t GetWidth() const { return m_nWidth; }
  uint32_t GetHeight() const { return m_nHeight; }

  // For the video players: shows their frame texture, which stays theirs
  // (it is not released here), under the given name ("VIDEO", "VIDEO1").
  void SetVideoTexture(gfx::IDirect3DTexture9* texture, const std::string& name);

 private:
  void ReleaseOwned();

  gfx::IDirect3DTexture9* m_pTexture = nullptr;
  gfx::IDirect3DCubeTexture9* m_pCubeTexture = nullptr;
  std::string m_Name;
  bool m_bIsCube = false;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  bool m_bOwnsTextures = true;
};

class CPTextureManager;
extern CPTextureManager* g_pTextureManager;
inline CPTextureManager* GetTextureManager() {
  return g_pTextureManager;
}

class CPTextureManager {
 public:
  // Sets the global pointer; in the launcher also makes the two permanent
  // video textures "video" and "video1".
  CPTextureManager();
  // Drops the video textures, forgets the cache and the blocks (they belong
  // to their holders) and clears the global pointer.
  virtual ~CPTextureManager();
  CPTextureManager(const CPTextureManager&) = delete;
  CPTextureManager& operator=(const CPTextureManager&) = delete;

  // The texture of exactly this spec, loaded on first request; one that
  // cannot be loaded is replaced by "error.tga", cached under the name asked
  // for. Never null.
  CPSmartPtr<CPTexture> GetTexture(const std::string& spec);
  // Takes every entry that holds this texture out of the cache.
  void Remove(CPTexture* texture);

  // The block of these textures in this order: the one that exists, or a new one.
  CPSmartPtr<CPTextureBlock> GetTextureBlock(const std::vector<std::string>& specs);
  void RemoveBlock(CPTextureBlock* block);

  // The permanent texture entry of a video player ("video" for 0, "video1"
  // for 1), made and cached when it is missing.
  CPTexture* GetVideoEntry(int index);

  size_t GetCachedCount() const { return m_Cache.Size(); }
  size_t GetBlockCount() const { return m_Blocks.size(); }

 private:
  std::vector<CPTextureBlock*> m_Blocks;
  CPNameHashMap<CPTexture*> m_Cache{100};
  CPTexture* m_pVideo[2] = {};
};
