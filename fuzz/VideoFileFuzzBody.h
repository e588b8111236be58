// The body of the fuzz target for a film of "Data\Video", shared with the
// regression test that runs every kept input through it. Any bytes as a film
// either open and play to their end or make Open fail cleanly; the player
// without a device fails at its texture and binds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PAVIPlayer.h"
#include "fuzz/FuzzBodies.h"
#include "platform/media/VideoStream.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline void VideoFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  if (!win::CreateDirectories("Data/Video")) return;
  if (!WriteScratch("Data/Video/film.avi", data, size)) return;
  win::ClearPathCache();
  std::string error;
  std::unique_ptr<media::VideoStream> film = media::VideoStream::Open("Data\\Video\\film.avi", false, &error);
  if (film) {
    if (film->Width() <= 0 || film->Height() <= 0 || !film->Picture()) std::abort();
    // Bounded: a film of garbage timestamps still ends within these steps.
    for (int step = 0; step < 200 && !film->Ended(); ++step) film->Advance(step * 0.5);
  } else if (error.empty()) {
    std::abort();
  }
  {
    CPSmartPtr<CPAVIPlayer> player = new CPAVIPlayer();
    if (SUCCEEDED(player->Open("film.avi", true)) || player->GetTexture()) std::abort();
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
}

}  // namespace fuzzbody
