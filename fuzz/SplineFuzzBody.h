// The body of the spline record's fuzz target, shared with the regression
// test that replays the kept inputs. It stops the program (abort) when the
// spline breaks a promise: a debug mesh that is not three vertices per line,
// a ring that does not lead back to its first line, a search that leaves the
// ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSpline.h"
#include "fuzz/FuzzBodies.h"

namespace fuzzbody {

inline void SplineRecord(const uint8_t* data, size_t size) {
  if (!WriteScratch("spline.bin", data, size)) return;
  win::ClearPathCache();
  SetProgram(EProgram::Launcher);
  {
    CPDataFile file("spline.bin");
    if (FAILED(file.Load())) return;
    CPSmartPtr<CPSpline> spline = new CPSpline();
    spline->BuildRenderData(file);
    const auto& lines = spline->GetLines();
    if (spline->GetRenderObject()->modelVertices.size() != lines.size() * 3) std::abort();
    if (!lines.empty()) {
      const CPLine* line = spline->GetFirstLine();
      // `previous` leads through the lines in building order.
      for (size_t i = 0; i < lines.size(); ++i) {
        if (line != lines[i].get() || line->previous->next != line) std::abort();
        line = line->previous;
      }
      if (line != spline->GetFirstLine()) std::abort();
    }
    spline->DropToGround();
    // A search may walk the whole ring (a path folded into one square), so
    // searching from every line of a long ring would take one input
    // minutes: the search starts from at most 64 lines spread over it.
    CPLine* cursor = spline->GetFirstLine();
    const size_t stride = lines.size() / 64 + 1;
    for (size_t i = 0; i < lines.size(); i += stride) {
      float h = 20.0f;
      spline->FindClosestLine(lines[i]->centre, h, 1, cursor);
      if (!cursor) std::abort();
    }
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
}

}  // namespace fuzzbody
