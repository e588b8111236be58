/*
 * Plays a film into a texture shown through the texture manager's video entry. OpenFilm opens the
 * stream, reuses or recreates a power-of-two texture and binds it. Start runs the stream, and each
 * Update advances it by the frame time, copies new pictures and stops the task at the film's end.
 */
#include "engine/render/PAVIPlayer.h"

#include <cmath>
#include <cstring>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRenderDevice.h"
#include "engine/render/PTexture.h"
#include "platform/gfx/DxErr.h"
#include "platform/media/VideoStream.h"

namespace {

constexpr const char* kVideoFolder = "Data\\Video";
constexpr const char* kSourceFiles[2] = {"Render\\PAVIPlayer", "Render\\PAVIPlayer1"};
constexpr const char* kBoundNames[2] = {"VIDEO", "VIDEO1"};

// DirectShow's codes for a file that is not there and one that is no film.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT kInvalidFile = static_cast<HRESULT>(0x8004022Fu);

}  // namespace

CPAVIPlayer* g_pAVIPlayer = nullptr;

CPAVIPlayer::CPAVIPlayer() : CPAVIPlayer(0) {
  g_pAVIPlayer = this;
}

// The index must be 0 or 1, because it subscripts the two-entry name tables.
CPAVIPlayer::CPAVIPlayer(int index) : m_nIndex(index) {}

// Unbind compares the entry with m_pTexture, so it runs before the texture is released.
CPAVIPlayer::~CPAVIPlayer() {
  ReleaseObjects();
  Unbind();
  if (m_pTexture) m_pTexture->Release();
  if (g_pAVIPlayer == this) g_pAVIPlayer = nullptr;
}

int CPAVIPlayer::GetSize() const {
  return static_cast<int>(sizeof(CPAVIPlayer));
}

std::string CPAVIPlayer::GetDescription() const {
  return "CPAVIPlayer";
}

bool CPAVIPlayer::HasSound() const {
  return m_pStream && m_pStream->HasSound();
}

// Gives the smallest power of two strictly above the value, at least 2: 320 gives 512, 240 gives
// 256 and 256 gives 512.
uint32_t CPAVIPlayer::TextureSide(uint32_t value) {
  uint32_t side = 2;
  for (uint32_t v = value / 2; v > 0; v /= 2) side *= 2;
  return side;
}

// A quartic curve of the setting's shortfall: 1 gives 0, 0 gives -7000 and 0.5 gives -437.
int32_t CPAVIPlayer::VolumeFromSetting(float soundVolume) {
  const double quiet = 1.0 - static_cast<double>(soundVolume);
  return static_cast<int32_t>(-7000.0 * quiet * quiet * quiet * quiet);
}

void CPAVIPlayer::ReleaseObjects() {
  if (m_pStream) m_pStream->Stop();
  m_pStream.reset();
  m_nVolume = 0;
}

// The texture entry must not keep pointing at a texture this player frees.
void CPAVIPlayer::Unbind() {
  CPTextureManager* manager = GetTextureManager();
  if (!manager || !m_pTexture) return;
  CPTexture* entry = manager->GetVideoEntry(m_nIndex);
  // An entry that already shows another texture is left alone.
  if (entry && entry->GetD3DTexture() == m_pTexture) entry->SetVideoTexture(nullptr, kBoundNames[m_nIndex]);
}

HRESULT CPAVIPlayer::Open(const std::string& name, bool noSound) {
  return OpenFilm(name, noSound);
}

HRESULT CPAVIPlayer::OpenFilm(const std::string& name, bool noSound) {
  const char* source = kSourceFiles[m_nIndex];
  m_bNoSound = m_nIndex == 0 && noSound;
  ReleaseObjects();
  m_pDevice = GetRenderDevice();
  const std::string path = std::string(kVideoFolder) + "\\" + name;

  std::string error;
  m_pStream = media::VideoStream::Open(path, !m_bNoSound, &error);
  if (!m_pStream) {
    // Any error other than the not-found message is reported as an invalid file.
    const HRESULT hr = error == "the file was not found" ? kNotFound : kInvalidFile;
    LogPrint(GetLog(), 0, "%sVideo \"%s\": %s\n", gfx::FormatDxError(source, __LINE__, hr).c_str(), path.c_str(),
             error.c_str());
    return hr;
  }

  const uint32_t width = static_cast<uint32_t>(m_pStream->Width());
  const uint32_t height = static_cast<uint32_t>(m_pStream->Height());
  m_FrameRect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  const uint32_t texWidth = TextureSide(width);
  const uint32_t texHeight = TextureSide(height);
  // A texture that matches the depth and both sides is reused: a 320 x 240 film at 32 bits keeps a
  // 512 x 256 texture.
  if (!m_pTexture || cfg::screenBPP != m_nTextureBPP || texWidth != m_nTextureWidth ||
      texHeight != m_nTextureHeight) {
    // Unbinding first keeps the entry from holding the texture that is freed next.
    Unbind();
    if (m_pTexture) m_pTexture->Release();
    m_pTexture = nullptr;
    m_nTextureWidth = m_nTextureHeight = 0;
    if (!m_pDevice) {
      LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(source, __LINE__, gfx::D3DERR_INVALIDCALL).c_str());
      return gfx::D3DERR_INVALIDCALL;
    }
    // CopyPicture chooses its row format from the stored depth: 32 bits, or otherwise 16 bits.
    const gfx::D3DFORMAT format = cfg::screenBPP == 32 ? gfx::D3DFMT_X8R8G8B8 : gfx::D3DFMT_R5G6B5;
    HRESULT hr =
        m_pDevice->CreateTexture(texWidth, texHeight, 1, 0, format, gfx::D3DPOOL_MANAGED, &m_pTexture, nullptr);
    if (FAILED(hr)) {
      m_pTexture = nullptr;
      LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(source, __LINE__, hr).c_str());
      return hr;
    }
    m_nTextureWidth = texWidth;
    m_nTextureHeight = texHeight;
    m_nTextureBPP = cfg::screenBPP;
  }

  if (!m_bNoSound && m_pStream->HasSound()) {
    m_nVolume = VolumeFromSetting(cfg::soundVolume);
    m_pStream->SetVolume(m_nVolume);
  }
  // An opened film waits, stopped, until Start runs it.
  m_pStream->Stop();
  m_bEnded = false;

  if (CPTextureManager* manager = GetTextureManager())
    manager->GetVideoEntry(m_nIndex)->SetVideoTexture(m_pTexture, kBoundNames[m_nIndex]);
  return S_OK;
}

// A running player is refused; otherwise the elapsed time restarts from 0.
bool CPAVIPlayer::Start() {
  if (!CPTask::Start()) return false;
  m_fElapsed = 0;
  if (m_pStream) m_pStream->Run();
  return true;
}

void CPAVIPlayer::Update() {
  if (!m_pStream || !m_pTexture) {
    Stop();
    return;
  }
  m_fElapsed += g_FrameDelta;
  // A picture is copied only when Advance reports true for the clock of the summed frame time.
  if (m_pStream->Advance(m_pStream->Clock(m_fElapsed))) CopyPicture();
  // m_bEnded stays set for callers after Stop marks the task dead.
  if (m_pStream->Ended()) {
    m_bEnded = true;
    Stop();
  }
}

void CPAVIPlayer::Stop() {
  if (m_pStream) m_pStream->Stop();
  CPTask::Stop();
}

void CPAVIPlayer::CopyPicture() {
  gfx::D3DLOCKED_RECT locked{};
  if (FAILED(m_pTexture->LockRect(0, &locked, &m_FrameRect, 0))) return;
  const uint32_t* src = m_pStream->Picture();
  const int width = m_pStream->Width();
  const int height = m_pStream->Height();
  auto* dst = static_cast<uint8_t*>(locked.pBits);
  if (m_nTextureBPP == 32) {
    // Rows are addressed by the lock's pitch, which may exceed the film's row bytes.
    for (int y = 0; y < height; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * locked.Pitch, src + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width) * 4);
  } else {
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(dst + static_cast<size_t>(y) * locked.Pitch);
      const uint32_t* in = src + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const uint32_t c = in[x];
        // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x00FFFFFF becomes 0xFFFF.
        row[x] = static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
      }
    }
  }
  m_pTexture->UnlockRect(0);
}
