// CPTextureBlock: the ordered textures of a material; texture i is bound to
// the effect parameter "tex<i>". The texture cache shares one block between
// all requests for the same textures in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PTexture.h"

class CPTextureBlock : public CPObject {
 public:
  // Holds one reference to each texture.
  explicit CPTextureBlock(const std::vector<CPSmartPtr<CPTexture>>& textures);
  // Releases the textures in order and leaves the cache's block list.
  ~CPTextureBlock() override;

  int GetSize() const override { return 20; }
  std::string GetDescription() const override { return "CPTextureBlock"; }

  int32_t GetCount() const { return static_cast<int32_t>(m_Textures.size()); }
  // Null outside 0 .. count - 1.
  CPTexture* GetTexture(int i) const {
    return i >= 0 && i < GetCount() ? m_Textures[static_cast<size_t>(i)].Get() : nullptr;
  }

 private:
  std::vector<CPSmartPtr<CPTexture>> m_Textures;
};
