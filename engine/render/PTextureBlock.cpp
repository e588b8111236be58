/*
 * Builds a block holding one reference per texture; on destruction it drops them in order and
 * leaves the manager's block list.
 */
#include "engine/render/PTextureBlock.h"

CPTextureBlock::CPTextureBlock(const std::vector<CPSmartPtr<CPTexture>>& textures) : m_Textures(textures) {}

CPTextureBlock::~CPTextureBlock() {
  for (CPSmartPtr<CPTexture>& texture : m_Textures) texture = nullptr;
  m_Textures.clear();
  if (g_pTextureManager) g_pTextureManager->RemoveBlock(this);
}
