// The part-animation files under "Data\Animations": key-framed placements
// for the objects of a render object, one track per object name.
//
//   file    int32 track count (0 or negative: no tracks), the tracks
//   track   length-prefixed object name (lower-cased on reading),
//           int32 key count (0 or negative: no keys), the keys
//   key     float duration, then a transform record of 12 floats (see
//           PObjectFile.h): 52 bytes
//
// CPResourceManager::LoadAnimations reads them; the writer below is the one
// definition of the format that the mesh tool and the tests write with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/D3DX9Math.h"

class CPDataFileWriter;

namespace animationfile {

constexpr int32_t kKeySize = 52;

struct SPAnimationKey {
  float duration = 0.0f;
  gfx::D3DXMATRIX transform;
};

struct SPAnimationTrack {
  std::string objectName;
  std::vector<SPAnimationKey> keys;
};

void WriteAnimationFile(CPDataFileWriter& out, const std::vector<SPAnimationTrack>& tracks);

}  // namespace animationfile
