// The body of the fuzz target for the sky's text files, shared with the
// regression test that replays its kept inputs. The first byte chooses the
// file (0 description, 1 weather, 2 cloud field, 3 cloud set), the rest is
// its text, written as a loose file of the current folder; a description is
// also run for a few frames without a device. Stops the program (abort)
// when a promise of the loaders is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/sky/CloudSet.h"
#include "engine/sky/PSkyScape.h"
#include "engine/sky/Weather.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline void SkyFiles(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int kind = data[0] % 4;
  std::filesystem::create_directories("Data/Clouds");
  if (!WriteScratch("Data/Clouds/sky.txt", data + 1, size - 1)) return;
  win::ClearPathCache();
  if (kind == 0) {
    CPSkyScape sky;
    sky.Load("sky.txt");
    if (sky.sourceVertices.size() > VertexObject::kMaxVertices || sky.indices.size() > VertexObject::kMaxIndices)
      std::abort();
    if (sky.IsLoaded()) {
      if (sky.keyframes.empty() || sky.gradientPoints < 2) std::abort();
      for (const SkyKeyframe& k : sky.keyframes)
        if (k.gradient.size() != static_cast<size_t>(sky.gradientPoints) ||
            k.billboardAngles.size() != sky.billboards.size())
          std::abort();
      for (uint16_t index : sky.indices)
        if (index >= sky.sourceVertices.size()) std::abort();
    }
    for (float frame : {0.0f, 0.5f, 3.0f, 100.0f}) sky.Render(frame);
  } else if (kind == 1) {
    WeatherList list;
    list.Load("sky.txt");
  } else if (kind == 2) {
    CloudField field;
    field.Load("sky.txt");
    if (field.entries.size() != field.sets.size()) std::abort();
    field.Show(true, true);
  } else {
    CloudSet set;
    set.Load("sky.txt", 1.5f, 0.5f);
    for (const CloudPuff& puff : set.puffs)
      if (puff.owner != &set) std::abort();
    if (set.halfHeight < 0 || set.extent < 0) std::abort();
  }
}

}  // namespace fuzzbody
