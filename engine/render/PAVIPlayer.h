// CPAVIPlayer and CPAVIPlayer1: kernel tasks that play a film of
// "Data\Video" into a texture, so that every material naming the texture
// "video" (first player) or "video1" (second player) shows it.
//
// Open prepares a film and binds the texture; the script functions then add
// the player to the kernel. Start plays from the beginning; each Update copies
// the picture due at the film's time (the sound's clock when the film plays
// sound) into the top-left frame rectangle of the texture, which is larger
// than the film (powers of two). At the end of the film the task stops and
// the texture keeps the last picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/kernel/PTask.h"
#include "platform/gfx/D3D9.h"
#include "platform/win/WinTypes.h"

namespace media {
class VideoStream;
}

class CPAVIPlayer : public CPTask {
 public:
  CPAVIPlayer();
  ~CPAVIPlayer() override;

  int GetSize() const override;
  std::string GetDescription() const override;
  int32_t GetTaskType() const override { return 0; }

  // Prepares the film "Data\Video\<name>": keeps the texture when its size
  // and format still fit, sets the sound's volume from "soundVolume" and
  // binds the texture as "video". A failure is logged; the steps before it
  // stay done (the texture binding is the last step).
  HRESULT Open(const std::string& name, bool noSound);

  bool Start() override;
  void Update() override;
  void Stop() override;

  // Set when the film has reached its end; cleared by Open.
  bool IsEnded() const { return m_bEnded; }
  // The flag the starting script function sets; nothing here reads it.
  bool GetScriptFlag() const { return m_bScriptFlag; }
  void SetScriptFlag(bool flag) { m_bScriptFlag = flag; }

  gfx::IDirect3DTexture9* GetTexture() const { return m_pTexture; }
  uint32_t GetTextureWidth() const { return m_nTextureWidth; }
  uint32_t GetTextureHeight() const { return m_nTextureHeight; }
  const gfx::RECT& GetFrameRect() const { return m_FrameRect; }
  // The sound's volume Open set, in hundredths of a decibel; 0 without sound.
  int32_t GetVolume() const { return m_nVolume; }
  bool HasSound() const;

  // The smallest power of two strictly greater than the value, at least 2.
  static uint32_t TextureSide(uint32_t value);
  // -7000 x (1 - v)^4, truncated toward zero.
  static int32_t VolumeFromSetting(float soundVolume);

 protected:
  // index 0: "video", the source "Render\PAVIPlayer"; 1: "video1".
  explicit CPAVIPlayer(int index);
  HRESULT OpenFilm(const std::string& name, bool noSound);

 private:
  void ReleaseObjects();
  void CopyPicture();
  void Unbind();

  const int m_nIndex;
  std::unique_ptr<media::VideoStream> m_pStream;
  gfx::RECT m_FrameRect{};
  gfx::IDirect3DTexture9* m_pTexture = nullptr;
  gfx::IDirect3DDevice9* m_pDevice = nullptr;
  uint32_t m_nTextureWidth = 0;
  uint32_t m_nTextureHeight = 0;
  int32_t m_nTextureBPP = 0;
  int32_t m_nVolume = 0;
  double m_fElapsed = 0;
  bool m_bEnded = false;
  bool m_bScriptFlag = false;
  bool m_bNoSound = false;
};

// The first player, or null until the racing road creates it.
extern CPAVIPlayer* g_pAVIPlayer;
