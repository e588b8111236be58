/*
 * Materials are created and shared through the manager's cache, which hands out an existing
 * material for the same layer, effect and texture block unless that material is queued for
 * deletion. Each frame, AddBlock queues geometry blocks on a material and files the material once
 * with the renderer. The renderer's layer walk later calls DrawBlocks, which draws the queue and
 * empties it. The manager keeps plain pointers, so each material's destructor takes itself out of
 * the list.
 */
#include "engine/render/PMaterial.h"

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PRender.h"

// ---- CPMaterial ---------------------------------------------------------------------
CPMaterial::CPMaterial(int32_t layer, CPEffect* effect, CPTextureBlock* textures)
    : m_pEffect(effect), m_pTextures(textures), m_nLayer(layer) {
  // Only the game keeps the effect's name; the launcher's description reads the name from the
  // effect itself.
  if (!IsLauncher() && effect) m_EffectSpec = effect->GetName();
}

CPMaterial::~CPMaterial() {
  // The cache holds no reference, so without this removal GetMaterial could hand out a deleted
  // material.
  if (g_pMaterialManager) g_pMaterialManager->Remove(this);
  m_pTextures = nullptr;
  m_pEffect = nullptr;
}

int CPMaterial::GetSize() const {
  return IsLauncher() ? 48 : 76;
}

std::string CPMaterial::GetDescription() const {
  if (!IsLauncher()) return "CPMaterial";
  return "CPMaterial - " + (m_pEffect ? m_pEffect->GetName() : std::string());
}

void CPMaterial::AddBlock(CPIVBlock* block) {
  CPRender* render = GetRender();
  // A launcher block of baked parts only has no geometry of its own but still draws.
  if (!block || (block->indexCount == 0 && block->GetRenderParts().empty()) || !render) return;
  if (cfg::bboxes != 0) {
    for (const auto& object : block->GetParts())
      for (const auto& box : object->parts)
        if (box) render->AddBox(box);
  }
  m_Blocks.push_back(block);
  // The flag stays set until the renderer drops the material's entry, so later blocks reuse one
  // layer entry instead of adding to its counts again.
  if (!m_bRegistered) {
    render->AddMaterial(this);
    m_bRegistered = true;
  }
}

bool CPMaterial::DrawBlocks() {
  if (m_Blocks.empty()) return false;
  if (CPRender* render = GetRender())
    for (CPIVBlock* block : m_Blocks) render->DrawBlock(block);
  m_Blocks.clear();
  return true;
}

// ---- CPMaterialManager ----------------------------------------------------------------
CPMaterialManager* g_pMaterialManager = nullptr;

CPMaterialManager::CPMaterialManager() {
  g_pMaterialManager = this;
  m_pTextureManager = new CPTextureManager();
  m_pEffectManager = new CPEffectManager();
}

CPMaterialManager::~CPMaterialManager() {
  delete m_pTextureManager;
  delete m_pEffectManager;
  m_Materials.clear();
  if (g_pMaterialManager == this) g_pMaterialManager = nullptr;
}

CPSmartPtr<CPMaterial> CPMaterialManager::GetMaterial(int32_t layer, const std::string& effect,
                                                      const std::vector<std::string>& textures) {
  CPSmartPtr<CPEffect> fx = m_pEffectManager->GetEffect(effect);
  CPSmartPtr<CPTextureBlock> block = m_pTextureManager->GetTextureBlock(textures);
  for (CPMaterial* material : m_Materials) {
    // A material released to zero waits for its deletion: it is not handed out again.
    if (!material->IsQueued() && material->GetLayer() == layer && material->GetEffect() == fx.Get() &&
        material->GetTextureBlock() == block.Get())
      return material;
  }
  // The list records the material without a reference, so its lifetime rests on the holders of the
  // returned pointer.
  CPSmartPtr<CPMaterial> material = new CPMaterial(layer, fx.Get(), block.Get());
  m_Materials.push_back(material.Get());
  return material;
}

void CPMaterialManager::Remove(CPMaterial* material) {
  // std::list::remove drops every entry equal to the pointer, so a material listed twice leaves no
  // stale entry.
  m_Materials.remove(material);
}

void CPMaterialManager::ClearFrame() {
  for (CPMaterial* material : m_Materials) material->GetBlockQueue().clear();
}
