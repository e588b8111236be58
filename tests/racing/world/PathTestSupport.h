// Track paths for tests: one straight Bezier segment along +x from the
// origin (control points at 25 and 50, end at 75), which the spline cuts
// into six lines of 10.5 units linked into a ring; and a small closed
// square; and the way a car faces on it.
#pragma once

#include <gtest/gtest.h>

#include "engine/files/PDataFile.h"
#include "engine/scene/PSpline.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace racingtest {

// Built from a spline record written into the folder as "path.bin".
inline CPSmartPtr<CPSpline> StraightSixLinePath(testsupport::TempFolder& folder) {
  SPSplineRecord record;
  record.name = "c_path";
  SPBezierSegment straight;
  straight.p0 = gfx::D3DXVECTOR3(0, 0, 0);
  straight.p1 = gfx::D3DXVECTOR3(25, 0, 0);
  straight.p2 = gfx::D3DXVECTOR3(50, 0, 0);
  straight.p3 = gfx::D3DXVECTOR3(75, 0, 0);
  record.segments = {straight};
  CPDataFileWriter writer("path.bin");
  record.Write(writer);
  folder.Write("path.bin", writer.GetBuffer());
  win::ClearPathCache();
  CPDataFile file("path.bin");
  EXPECT_EQ(file.Load(), S_OK);
  CPSmartPtr<CPSpline> spline = new CPSpline();
  spline->BuildRenderData(file);
  EXPECT_EQ(spline->GetLines().size(), 6u);
  return spline;
}

// A closed square of side 60 round the origin, written anticlockwise from
// (30, -30): the race drives it clockwise.
inline CPSmartPtr<CPSpline> ClosedSquarePath() {
  SPSplineRecord record;
  record.name = "c_path";
  record.closed = true;
  const gfx::D3DXVECTOR3 corners[] = {{30, -30, 0}, {30, 30, 0}, {-30, 30, 0}, {-30, -30, 0}};
  for (int i = 0; i < 4; ++i) {
    const gfx::D3DXVECTOR3& from = corners[i];
    const gfx::D3DXVECTOR3& to = corners[(i + 1) % 4];
    SPBezierSegment side;
    side.p0 = from;
    side.p1 = from + (to - from) / 3.0f;
    side.p2 = from + (to - from) * (2.0f / 3.0f);
    side.p3 = to;
    record.segments.push_back(side);
  }
  CPSmartPtr<CPSpline> spline = new CPSpline();
  spline->Build(record);
  EXPECT_GT(spline->GetLines().size(), 8u);
  return spline;
}

// The way a car with that rotation faces: its nose is its local -y.
inline gfx::D3DXVECTOR3 Nose(const gfx::D3DXQUATERNION& rotation) {
  gfx::D3DXMATRIX turn;
  gfx::D3DXMatrixRotationQuaternion(&turn, &rotation);
  const gfx::D3DXVECTOR3 back(0, -1, 0);
  gfx::D3DXVECTOR3 forward;
  gfx::D3DXVec3TransformCoord(&forward, &back, &turn);
  return forward;
}

}  // namespace racingtest
