/*
 * Loads, compiles and caches effect files. CPEffectManager::GetEffect looks a spec up in its
 * cache; on a miss it builds a CPEffect. That effect's Load reads the file from Data\Effects,
 * compiles it (in the launcher, optionally into the manager's pool) and collects the "time" and
 * "tex<i>" handles. The first effect compiled into the pool becomes the manager's shared effect,
 * whose eight named handles are looked up once. Each effect leaves the cache when destroyed and
 * forwards device loss and reset to its D3DX effect.
 */
#include "engine/render/PEffect.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PRenderDevice.h"
#include "engine/render/PTextureBlock.h"
#include "platform/gfx/DxErr.h"

namespace {

constexpr const char* kEffectFolder = "Data\\Effects";
constexpr const char* kSourceFile = "Render\\PEffect";

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  CPDataFile file(path);
  if (FAILED(file.Load())) return false;
  bytes->assign(file.GetData(), file.GetData() + file.GetSize());
  return true;
}

}  // namespace

// ---- CPEffect -------------------------------------------------------------------
CPEffect::CPEffect() = default;

CPEffect::~CPEffect() {
  if (g_pEffectManager) g_pEffectManager->Remove(this);
  if (m_pEffect) m_pEffect->Release();
}

int CPEffect::GetSize() const {
  return 72;
}

std::string CPEffect::GetDescription() const {
  return "CPEffect - " + m_Name;
}

// Compiles into m_pEffect, standalone when pool is null. The compiler's text is logged as an error
// on failure, and still logged when compilation succeeds with output; a missing buffer gives empty
// text, so nothing is logged.
bool CPEffect::Compile(const std::vector<uint8_t>& bytes, gfx::ID3DXEffectPool* pool,
                       const std::string& file) {
  gfx::ID3DXBuffer* errors = nullptr;
  const HRESULT hr = gfx::D3DXCreateEffect(GetRenderDevice(), bytes.data(), static_cast<UINT>(bytes.size()),
                                           nullptr, nullptr, 0, pool, &m_pEffect, &errors);
  const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
  if (FAILED(hr)) {
    m_pEffect = nullptr;
    LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(kSourceFile, __LINE__, hr).c_str());
    LogPrint(GetLog(), 0, "Effect %s does not compile:\n%s", file.c_str(), text);
  } else if (*text) {
    LogPrint(GetLog(), 0, "Effect %s:\n%s", file.c_str(), text);
  }
  if (errors) errors->Release();
  return SUCCEEDED(hr);
}

// m_Name keeps the whole spec, options included, for the description and log lines; in the
// launcher only the first comma item names the file, so "water.fx,shared" reads
// Data\Effects\water.fx into the pool.
bool CPEffect::Load(const std::string& spec) {
  m_Name = spec;
  std::string file = spec;
  bool shared = false;
  if (IsLauncher()) {
    CPTokenizer tokenizer(spec, ",", true);
    std::string item;
    file.clear();
    if (tokenizer.NextToken(item)) file = item;
    while (tokenizer.NextToken(item))
      if (item == "shared") shared = true;
  }

  CPEffectManager* manager = g_pEffectManager;
  // The pool is used only for a "shared" spec when a manager exists; the game's manager never
  // makes a pool.
  gfx::ID3DXEffectPool* pool = shared && manager ? manager->GetPool() : nullptr;
  std::vector<uint8_t> bytes;
  const std::string path = std::string(kEffectFolder) + "\\" + file;
  if (ReadWhole(path, &bytes)) {
    if (!Compile(bytes, pool, path)) return false;
  } else {
    const std::string substitute = std::string(kEffectFolder) + "\\simple.fx";
    LogPrint(GetLog(), 0, "Effect %s cannot be read; %s takes its place\n", path.c_str(), substitute.c_str());
    pool = nullptr;  // the substitute is never compiled into the pool
    if (!ReadWhole(substitute, &bytes)) {
      LogPrint(GetLog(), 0, "Effect %s cannot be read either\n", substitute.c_str());
      return false;
    }
    if (!Compile(bytes, nullptr, substitute)) return false;
  }

  // Only the first pool-compiled effect becomes shared; later offers are ignored.
  if (pool && manager) manager->OfferSharedEffect(m_pEffect);

  gfx::D3DXHANDLE technique = nullptr;
  // The launcher takes the first technique the device can run; the game takes technique 0 without
  // checking it.
  if (IsLauncher()) {
    m_pEffect->FindNextValidTechnique(nullptr, &technique);
  } else {
    technique = m_pEffect->GetTechnique(0);
  }
  if (technique)
    m_pEffect->SetTechnique(technique);
  else
    LogPrint(GetLog(), 0, "Effect %s has no technique that runs here; it draws nothing\n", m_Name.c_str());

  // Handles are gathered from tex0 upward until the first missing name, so an effect with tex0 and
  // tex2 but no tex1 gets only tex0.
  m_TextureHandles.clear();
  m_hTime = m_pEffect->GetParameterByName(nullptr, "time");
  for (int i = 0;; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "tex%d", i);
    gfx::D3DXHANDLE handle = m_pEffect->GetParameterByName(nullptr, name);
    if (!handle) break;
    m_TextureHandles.push_back(handle);
  }
  return true;
}

// Binds min(handle count, block count) slots; a negative block count binds none, and a null
// texture unbinds its slot. With 3 handles and a 2-texture block, tex2 keeps its old texture.
void CPEffect::SetTextures(CPTextureBlock* block) {
  if (!m_pEffect || !block) return;
  const size_t n = std::min(m_TextureHandles.size(), static_cast<size_t>(std::max(block->GetCount(), 0)));
  for (size_t i = 0; i < n; ++i) {
    CPTexture* texture = block->GetTexture(static_cast<int>(i));
    m_pEffect->SetTexture(m_TextureHandles[i], texture ? texture->GetBaseTexture() : nullptr);
  }
}

void CPEffect::OnLostDevice() {
  if (m_pEffect) m_pEffect->OnLostDevice();
}

void CPEffect::OnResetDevice() {
  if (m_pEffect) m_pEffect->OnResetDevice();
}

// ---- CPEffectManager -------------------------------------------------------------
CPEffectManager* g_pEffectManager = nullptr;

const char* const CPEffectManager::kSharedNames[kSharedHandleCount] = {
    "g_mViewInv",        "g_vLight",     "g_vLightColor", "g_mWorldViewProjection",
    "g_mViewProjection", "g_mWorldView", "g_vAmbient",    "g_vCameraPos"};

// A failed pool creation leaves it null, so "shared" specs then compile standalone.
CPEffectManager::CPEffectManager() {
  g_pEffectManager = this;
  if (IsLauncher() && FAILED(gfx::D3DXCreateEffectPool(&m_pPool))) m_pPool = nullptr;
}

CPEffectManager::~CPEffectManager() {
  if (m_pSharedEffect) m_pSharedEffect->Release();
  if (m_pPool) m_pPool->Release();
  m_Cache.Clear();
  if (g_pEffectManager == this) g_pEffectManager = nullptr;
}

// A failed spec still gets a cache entry pointing at the fallback, so later requests return the
// fallback without trying the file again.
CPSmartPtr<CPEffect> CPEffectManager::GetEffect(const std::string& spec) {
  // An effect released to zero waits for its deletion: it is not handed out again.
  if (CPEffect** cached = m_Cache.Find(spec); cached && !(*cached)->IsQueued()) return *cached;
  CPSmartPtr<CPEffect> effect = new CPEffect();
  if (!effect->Load(spec)) {
    const char* fallback = IsLauncher() ? "error.fx" : "simple.fx";
    effect = new CPEffect();
    // If the fallback fails too, the effect returned has a null D3DX effect and draws nothing.
    if (!effect->Load(fallback))
      LogPrint(GetLog(), 0, "Effect \"%s\": the fallback %s\\%s does not load either; it draws nothing\n",
               spec.c_str(), kEffectFolder, fallback);
  }
  m_Cache[spec] = effect.Get();
  return effect;
}

void CPEffectManager::Remove(CPEffect* effect) {
  m_Cache.EraseIf([effect](CPEffect* cached) { return cached == effect; });
}

// The manager takes its own reference, so the shared effect and its handles stay usable after the
// CPEffect that compiled it is destroyed.
void CPEffectManager::OfferSharedEffect(gfx::ID3DXEffect* effect) {
  if (m_pSharedEffect || !effect) return;
  m_pSharedEffect = effect;
  m_pSharedEffect->AddRef();
  for (int i = 0; i < kSharedHandleCount; ++i)
    m_SharedHandles[i] = m_pSharedEffect->GetParameterByName(nullptr, kSharedNames[i]);
}
