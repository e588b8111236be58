// The second video player: the first one's component bound to "video1", and
// always with sound.
#pragma once

#include "engine/render/PAVIPlayer.h"

class CPAVIPlayer1 : public CPAVIPlayer {
 public:
  CPAVIPlayer1();
  ~CPAVIPlayer1() override;

  std::string GetDescription() const override;
  HRESULT Open(const std::string& name) { return OpenFilm(name, false); }
};

// The second player, or null until the racing road creates it.
extern CPAVIPlayer1* g_pAVIPlayer1;
