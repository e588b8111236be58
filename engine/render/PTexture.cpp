/*
 * Loads pictures from Data\Textures into Direct3D textures and caches them by spec in the manager
 * that g_pTextureManager points to. GetTexture hands out a cached texture unless it is queued for
 * deletion, and otherwise loads one, with error.tga in place of a failing spec; a texture's
 * destructor erases it from the cache. The launcher form reads comma-separated options, tries a
 * same-named .jpg when the loose file does not open, and records sizes. Texture blocks are shared
 * by requests naming the same textures in the same order.
 */
#include "engine/render/PTexture.h"

#include <cstdio>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PRenderDevice.h"
#include "engine/render/PTextureBlock.h"
#include "platform/gfx/D3DX9Tex.h"
#include "platform/gfx/DxErr.h"
#include "platform/win/Files.h"

namespace {

constexpr const char* kTextureFolder = "Data\\Textures";
constexpr const char* kSourceFile = "Render\\PTexture";
// Loaded in place of any spec that fails; if it fails too, the texture has no picture.
constexpr const char* kFallback = "error.tga";

bool LooseFileOpens(const std::string& path) {
  FILE* f = win::OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// ---- CPTexture -------------------------------------------------------------------
CPTexture::~CPTexture() {
  // Leaving the cache here stops GetTexture from handing out a deleted texture.
  ReleaseOwned();
  if (g_pTextureManager) g_pTextureManager->Remove(this);
}

// Textures set through SetVideoTexture are not owned and are not released; the pointers are
// cleared either way.
void CPTexture::ReleaseOwned() {
  if (m_bOwnsTextures) {
    if (m_pTexture) m_pTexture->Release();
    if (m_pCubeTexture) m_pCubeTexture->Release();
  }
  m_pTexture = nullptr;
  m_pCubeTexture = nullptr;
}

int CPTexture::GetSize() const {
  return IsLauncher() ? 60 : 44;
}

std::string CPTexture::GetDescription() const {
  return "CPTexture - " + m_Name;
}

gfx::IDirect3DBaseTexture9* CPTexture::GetBaseTexture() const {
  if (m_pCubeTexture) return m_pCubeTexture;
  return m_pTexture;
}

// Any owned textures are released first; the video texture is borrowed, with no reference taken.
void CPTexture::SetVideoTexture(gfx::IDirect3DTexture9* texture, const std::string& name) {
  ReleaseOwned();
  m_bOwnsTextures = false;
  m_pTexture = texture;
  m_Name = name;
}

bool CPTexture::Load(const std::string& spec) {
  const bool launcher = IsLauncher();
  std::string file = spec;
  bool nomip = false, cube = false;
  if (launcher) {
    // The first comma-separated item is the file and later ones are options, unknown ones ignored:
    // "sky.tga,nomip,cube" loads sky.tga as a cube with one level.
    CPTokenizer tokenizer(spec, ",", true);
    std::string item;
    file.clear();
    if (tokenizer.NextToken(item)) file = item;
    while (tokenizer.NextToken(item)) {
      if (item == "nomip") nomip = true;
      if (item == "cube") cube = true;
    }
  }
  std::string path = std::string(kTextureFolder) + "\\" + file;
  // A failed open turns "road.tga" into "road.jpg" by replacing the last three characters; a name
  // under three characters gets "jpg" appended.
  if (launcher && !LooseFileOpens(path)) {
    // Shipped archives hold the pictures as JPEG files of the same name.
    const std::string jpg = (file.size() < 3 ? file : file.substr(0, file.size() - 3)) + "jpg";
    path = std::string(kTextureFolder) + "\\" + jpg;
  }
  // The full spec, options included, is kept as the name even when loading fails.
  m_Name = spec;

  CPDataFile data(path);
  if (FAILED(data.Load())) return false;
  gfx::IDirect3DDevice9* device = GetRenderDevice();
  const UINT levels = nomip ? 1 : gfx::D3DX_DEFAULT;
  const DWORD mipFilter = gfx::D3DX_FILTER_TRIANGLE | gfx::D3DX_FILTER_DITHER;
  HRESULT hr;
  if (launcher && cube) {
    m_bIsCube = true;
    hr = gfx::D3DXCreateCubeTextureFromFileInMemoryEx(
        device, data.GetData(), static_cast<UINT>(data.GetSize()), gfx::D3DX_DEFAULT, levels, 0,
        gfx::D3DFMT_UNKNOWN, gfx::D3DPOOL_MANAGED, gfx::D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr,
        &m_pCubeTexture);
    if (FAILED(hr)) {
      m_pCubeTexture = nullptr;
      LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(kSourceFile, __LINE__, hr).c_str());
      return false;
    }
    gfx::D3DSURFACE_DESC desc{};
    m_pCubeTexture->GetLevelDesc(0, &desc);
    m_nWidth = desc.Width;
    m_nHeight = desc.Height;
    return true;
  }
  if (launcher) {
    hr = gfx::D3DXCreateTextureFromFileInMemoryEx(
        device, data.GetData(), static_cast<UINT>(data.GetSize()), gfx::D3DX_DEFAULT, gfx::D3DX_DEFAULT,
        levels, 0, gfx::D3DFMT_UNKNOWN, gfx::D3DPOOL_MANAGED, gfx::D3DX_DEFAULT, mipFilter, 0, nullptr,
        nullptr, &m_pTexture);
  } else {
    // The renderer's form uses the loader's defaults and records no size or detail level.
    hr = gfx::D3DXCreateTextureFromFileInMemory(device, data.GetData(), static_cast<UINT>(data.GetSize()),
                                                &m_pTexture);
  }
  if (FAILED(hr)) {
    m_pTexture = nullptr;
    LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(kSourceFile, __LINE__, hr).c_str());
    return false;
  }
  if (launcher) {
    gfx::D3DSURFACE_DESC desc{};
    m_pTexture->GetLevelDesc(0, &desc);
    m_nWidth = desc.Width;
    m_nHeight = desc.Height;
    // SetLOD acts on managed textures, which these are.
    if (!nomip && cfg::texlod != -1) m_pTexture->SetLOD(static_cast<DWORD>(cfg::texlod));
  }
  return true;
}

// ---- CPTextureManager ---------------------------------------------------------------
CPTextureManager* g_pTextureManager = nullptr;

// Registers itself as the global manager, through which textures leave the cache.
CPTextureManager::CPTextureManager() {
  g_pTextureManager = this;
  if (IsLauncher()) {
    for (int i = 0; i < 2; ++i) GetVideoEntry(i);
  }
}

// Made once for index 0 or 1, holding a manager reference, and cached under "video" or "video1".
CPTexture* CPTextureManager::GetVideoEntry(int index) {
  if (index < 0 || index > 1) return nullptr;
  if (!m_pVideo[index]) {
    const char* const names[2] = {"video", "video1"};
    m_pVideo[index] = new CPTexture();
    m_pVideo[index]->AddRef();
    m_Cache[names[index]] = m_pVideo[index];
  }
  return m_pVideo[index];
}

CPTextureManager::~CPTextureManager() {
  for (CPTexture*& video : m_pVideo) {
    if (video) video->Release();
    video = nullptr;
  }
  m_Cache.Clear();
  m_Blocks.clear();
  if (g_pTextureManager == this) g_pTextureManager = nullptr;
}

CPSmartPtr<CPTexture> CPTextureManager::GetTexture(const std::string& spec) {
  // A texture released to zero waits for its deletion: it is not handed out again.
  if (CPTexture** cached = m_Cache.Find(spec); cached && !(*cached)->IsQueued()) return *cached;
  CPSmartPtr<CPTexture> texture = new CPTexture();
  if (!texture->Load(spec)) {
    LogPrint(GetLog(), 0, "Texture \"%s\" cannot be loaded; %s\\%s takes its place\n", spec.c_str(),
             kTextureFolder, kFallback);
    // A failing spec gets a fresh fallback texture, cached under that spec, so the load is not
    // retried.
    texture = new CPTexture();
    if (!texture->Load(kFallback))
      LogPrint(GetLog(), 0, "Texture \"%s\": the fallback %s\\%s does not load either; it has no picture\n",
               spec.c_str(), kTextureFolder, kFallback);
  }
  // The cache holds a raw pointer; the texture's destructor erases it through Remove.
  m_Cache[spec] = texture.Get();
  return texture;
}

void CPTextureManager::Remove(CPTexture* texture) {
  m_Cache.EraseIf([texture](CPTexture* cached) { return cached == texture; });
}

// Blocks that are not queued are matched by the same textures in the same order, so {a, b} and {b,
// a} make two blocks.
CPSmartPtr<CPTextureBlock> CPTextureManager::GetTextureBlock(const std::vector<std::string>& specs) {
  std::vector<CPSmartPtr<CPTexture>> textures;
  textures.reserve(specs.size());
  for (const std::string& spec : specs) textures.push_back(GetTexture(spec));
  for (CPTextureBlock* block : m_Blocks) {
    if (block->IsQueued() || block->GetCount() != static_cast<int32_t>(textures.size())) continue;
    bool same = true;
    for (size_t i = 0; i < textures.size() && same; ++i)
      same = block->GetTexture(static_cast<int>(i)) == textures[i].Get();
    if (same) return block;
  }
  CPSmartPtr<CPTextureBlock> block = new CPTextureBlock(textures);
  m_Blocks.push_back(block.Get());
  return block;
}

void CPTextureManager::RemoveBlock(CPTextureBlock* block) {
  std::erase(m_Blocks, block);
}
