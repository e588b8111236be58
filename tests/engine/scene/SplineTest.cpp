// The racing level's splines: the record and its writer, the cutting of the
// path into 10.5-unit lines linked into a ring, the drop onto the ground, and
// the search for the line nearest a point with its angle and offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/scene/PPhysicWorldBase.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSpline.h"
#include "tests/support/TempFolder.h"

using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.14159265358979f;

// A segment whose control points lie at the thirds: straight, and its
// parameter runs evenly along it.
SPBezierSegment Straight(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  SPBezierSegment s;
  s.p0 = from;
  s.p3 = to;
  s.p1 = from + (to - from) * (1.0f / 3.0f);
  s.p2 = from + (to - from) * (2.0f / 3.0f);
  return s;
}

class Spline : public ::testing::Test {
 protected:
  void SetUp() override { SetProgram(EProgram::Launcher); }
  void TearDown() override {
    spline = nullptr;
    for (int i = 0; i < 4; ++i) CollectGarbage();
    SetProgram(EProgram::Game);
  }

  // Builds the spline from a record written to a file and read back.
  CPSpline& Build(const std::vector<SPBezierSegment>& segments, bool closed,
                  const std::string& name = "c_path") {
    SPSplineRecord record;
    record.name = name;
    record.closed = closed;
    record.segments = segments;
    CPDataFileWriter writer("spline.bin");
    record.Write(writer);
    folder.Write("spline.bin", writer.GetBuffer());
    CPDataFile file("spline.bin");
    EXPECT_EQ(file.Load(), S_OK);
    spline = new CPSpline();
    EXPECT_TRUE(spline->BuildRenderData(file));
    return *spline;
  }

  testsupport::TempFolder folder;
  CPSmartPtr<CPSpline> spline;
};

TEST_F(Spline, TheRecordReadsBackAsWritten) {
  SPSplineRecord record;
  record.name = "left";
  record.closed = true;
  SPBezierSegment s;
  s.p0 = D3DXVECTOR3(1, 2, 3), s.p1 = D3DXVECTOR3(4, 5, 6), s.p2 = D3DXVECTOR3(7, 8, 9);
  s.p3 = D3DXVECTOR3(10, 11, 12);
  record.segments = {s, Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0))};
  CPDataFileWriter writer("r.bin");
  record.Write(writer);
  // Start, end, first control, second control.
  const auto& bytes = writer.GetBuffer();
  ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 2 * 48);
  float end0;
  std::memcpy(&end0, bytes.data() + 16 + 12, 4);
  EXPECT_EQ(end0, 10.0f);

  folder.Write("r.bin", bytes);
  CPDataFile file("r.bin");
  ASSERT_EQ(file.Load(), S_OK);
  SPSplineRecord back;
  back.Read(file);
  EXPECT_EQ(back.name, "left");
  EXPECT_TRUE(back.closed);
  ASSERT_EQ(back.segments.size(), 2u);
  EXPECT_EQ(back.segments[0].p1, s.p1);
  EXPECT_EQ(back.segments[0].p2, s.p2);
  EXPECT_EQ(back.segments[0].p3, s.p3);
  EXPECT_FALSE(file.HasOverrun());

  // A count beyond the file takes the whole segments that are there.
  std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 10);
  folder.Write("cut.bin", cut);
  CPDataFile short_file("cut.bin");
  ASSERT_EQ(short_file.Load(), S_OK);
  back.Read(short_file);
  EXPECT_EQ(back.segments.size(), 1u);
}

TEST_F(Spline, ASegmentsLengthIsTheChordToNineTenths) {
  SPBezierSegment s = Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0));
  EXPECT_NEAR(s.ComputeLength(), 90.0f, 1e-3f);
  // A curve: the chord to t = 0.9000001, not the arc.
  s.p1 = D3DXVECTOR3(0, 100, 0), s.p2 = D3DXVECTOR3(100, 100, 0);
  const D3DXVECTOR3 d = s.PointAt(0.9000001f) - s.p0;
  EXPECT_NEAR(s.ComputeLength(), std::sqrt(d.x * d.x + d.y * d.y), 1e-3f);
}

TEST_F(Spline, AnOpenPathIsCutEvery10Point5AndDropsItsShortEnd) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0))}, false);
  EXPECT_EQ(s.GetSplineName(), "c_path");
  EXPECT_NEAR(s.GetTotalLength(), 90.0f, 1e-3f);
  // Starts 0, 10.5, ..., 73.5; the piece from 84 would end beyond 90.
  const auto& lines = s.GetLines();
  ASSERT_EQ(lines.size(), 8u);
  const float scale = 100.0f / s.GetTotalLength();  // distance to x
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(lines[i]->a.x, 10.5f * i * scale, 1e-3f);
    EXPECT_NEAR(lines[i]->b.x, 10.5f * (i + 1) * scale, 1e-3f);
    // `previous` leads to the line built after, `next` to the one built
    // before: the driving order, along which the angles point.
    EXPECT_EQ(lines[i]->previous, lines[(i + 1) % 8].get());
    EXPECT_EQ(lines[(i + 1) % 8]->next, lines[i].get());
    EXPECT_STREQ(lines[i]->GetTypeName(), "CPLine");
  }
  EXPECT_EQ(s.GetFirstLine(), lines[0].get());
  EXPECT_EQ(s.GetCurrentLine(), lines[0].get());
  // The line equation is zero on the line; bounds and centre.
  const CPLine& l = *lines[2];
  EXPECT_NEAR(l.lineA * 30.0f + l.lineB * 0.0f + l.lineC, 0.0f, 1e-4f);
  EXPECT_NEAR(l.centre.x, (l.a.x + l.b.x) / 2, 1e-4f);
  EXPECT_EQ(l.minX, l.a.x);
  EXPECT_EQ(l.maxX, l.b.x);

  // The debug mesh: A, B, B per line.
  CPRenderObject* mesh = s.GetRenderObject();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(s.kind, RENDER_PART_MESH);
  ASSERT_EQ(mesh->modelVertices.size(), 24u);
  EXPECT_EQ(mesh->indices[5], 5);
  EXPECT_EQ(mesh->modelVertices[4].x, lines[1]->b.x);
  EXPECT_EQ(mesh->modelVertices[4].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(mesh->worldVertices.size(), 24u);
}

TEST_F(Spline, AClosedPathsLastLineWrapsPastTheStart) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0))}, true);
  const auto& lines = s.GetLines();
  ASSERT_EQ(lines.size(), 9u);
  // Starts at 84: ends 10.5 - (90 - 84) = 4.5 past the start.
  EXPECT_NEAR(lines[8]->a.x, 84.0f * 100.0f / s.GetTotalLength(), 1e-3f);
  EXPECT_NEAR(lines[8]->b.x, 4.5f * 100.0f / s.GetTotalLength(), 1e-3f);
  EXPECT_EQ(lines[8]->previous, s.GetFirstLine());
  EXPECT_EQ(s.GetFirstLine()->next, lines[8].get());
}

TEST_F(Spline, AVerticalStepMakesNoLine) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 30)),
                       Straight(D3DXVECTOR3(0, 0, 30), D3DXVECTOR3(100, 0, 30))},
                      false);
  // 27 units straight up: the steps from 0 and 10.5 end above their start.
  const auto& lines = s.GetLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_NEAR(lines[0]->a.z, 21.0f * 30.0f / 27.0f, 1e-2f);
  EXPECT_EQ(lines[0]->a.x, 0.0f);
  EXPECT_EQ(lines.back()->previous, lines[0].get());
}

TEST_F(Spline, APathThatFinishesNoLineHasNoRingAndNoSearch) {
  for (const auto& segments :
       {std::vector<SPBezierSegment>{},
        std::vector<SPBezierSegment>{Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 40))}}) {
    CPSpline& s = Build(segments, true);
    EXPECT_TRUE(s.GetLines().empty());
    EXPECT_EQ(s.GetFirstLine(), nullptr);
    EXPECT_EQ(s.GetCurrentLine(), nullptr);
    CPLine other;
    CPLine* cursor = &other;
    float h = 20.0f;
    EXPECT_EQ(s.FindClosestLine(D3DXVECTOR3(5, 5, 0), h, 0, cursor), 0.0f);
    EXPECT_EQ(cursor, &other);
    EXPECT_EQ(h, 20.0f);
  }
}

TEST_F(Spline, LinesPointingAlongTheAxesHaveTheirAngles) {
  struct Case {
    D3DXVECTOR3 to;
    float angle;
  };
  for (const Case& c : {Case{D3DXVECTOR3(50, 0, 0), kPi}, Case{D3DXVECTOR3(-50, 0, 0), 0.0f},
                        Case{D3DXVECTOR3(0, 50, 0), 1.5f * kPi}, Case{D3DXVECTOR3(0, -50, 0), 0.5f * kPi}}) {
    SCOPED_TRACE(c.angle);
    CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), c.to)}, false);
    ASSERT_FALSE(s.GetLines().empty());
    EXPECT_NEAR(s.GetFirstLine()->angle, c.angle, 1e-5f);
  }
}

TEST_F(Spline, TheSearchFindsTheNearestLineAndTheSignedOffset) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0))}, false);
  const auto& lines = s.GetLines();
  struct Case {
    D3DXVECTOR3 point;
    float offset;
  };
  // Centres lie at (k + 0.5) * 11.67: the one nearest x = 50 is line 4.
  // The walkers from line 2 reach it.
  for (const Case& c : {Case{D3DXVECTOR3(50, 3, 0), -3.0f}, Case{D3DXVECTOR3(50, -3, 0), 3.0f}}) {
    CPLine* cursor = lines[2].get();
    float h = 20.0f;
    EXPECT_NEAR(s.FindClosestLine(c.point, h, 0, cursor), kPi, 1e-5f);
    EXPECT_EQ(cursor, lines[4].get());
    EXPECT_EQ(s.GetCurrentLine(), lines[4].get());
    EXPECT_NEAR(h, c.offset, 1e-4f);
  }
  // From line 0 the walkers meet at line 4 and do not look at it: line 3
  // is the nearest they saw.
  CPLine* cursor = s.GetFirstLine();
  float h = 20.0f;
  s.FindClosestLine(D3DXVECTOR3(50, 3, 0), h, 0, cursor);
  EXPECT_EQ(cursor, lines[3].get());
}

TEST_F(Spline, OneStepBackGivesTheAngleOfTheLineBuiltAfter) {
  // Along +x to (100, 0), then along +y.
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0)),
                       Straight(D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(100, 100, 0))},
                      false);
  const auto& lines = s.GetLines();
  ASSERT_EQ(lines.size(), 17u);
  // Line 7 is the last along +x; line 8 cuts the corner.
  const D3DXVECTOR3 point(87.5f, 1, 0);
  CPLine* cursor = s.GetFirstLine();
  float h = 20.0f;
  EXPECT_NEAR(s.FindClosestLine(point, h, 0, cursor), kPi, 1e-5f);
  EXPECT_EQ(cursor, lines[7].get());
  EXPECT_NEAR(h, -1.0f, 1e-4f);  // left of a line going +x

  // One step back along `previous`: the line built after, the corner.
  cursor = s.GetFirstLine();
  h = 20.0f;
  EXPECT_FLOAT_EQ(s.FindClosestLine(point, h, 1, cursor), lines[8]->angle);
  EXPECT_EQ(cursor, lines[7].get());
  EXPECT_GT(lines[8]->angle, kPi);
  EXPECT_LT(lines[8]->angle, 1.5f * kPi);
  EXPECT_LT(h, 0.0f);  // left of the corner's line
}

TEST_F(Spline, EveryLinesAnglePointsTowardsItsNextLine) {
  // A closed square, built anticlockwise: driven clockwise along `next`.
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0)),
                       Straight(D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(100, 100, 0)),
                       Straight(D3DXVECTOR3(100, 100, 0), D3DXVECTOR3(0, 100, 0)),
                       Straight(D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 0, 0))},
                      true);
  const auto& lines = s.GetLines();
  ASSERT_GT(lines.size(), 8u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line->centre.x);
    SCOPED_TRACE(line->centre.y);
    const D3DXVECTOR3 ahead = line->next->centre - line->centre;
    const float along = std::cos(line->angle) * ahead.x + std::sin(line->angle) * ahead.y;
    EXPECT_GT(along, 0.0f);
    EXPECT_EQ(line->next->previous, line.get());
  }
}

TEST_F(Spline, TheSearchTakesALineOnlyCloserThanAHundredTimesTheHalfSide) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0))}, false);
  const auto& lines = s.GetLines();
  ASSERT_EQ(lines.size(), 8u);
  // Just before the joint of lines 2 and 3: line 2's centre lies 5.73
  // away (33 squared), line 3's 5.93.
  const D3DXVECTOR3 joint = lines[2]->b - D3DXVECTOR3(0.1f, 0, 0);
  struct Case {
    float halfSide;
    size_t found;
  };
  // 100 x 1 = 100 takes line 2; 100 x 0.2 = 20 takes nothing, and the
  // search stays at its start.
  for (const Case& c : {Case{1.0f, 2}, Case{0.2f, 0}}) {
    SCOPED_TRACE(c.halfSide);
    CPLine* cursor = s.GetFirstLine();
    float h = c.halfSide;
    s.FindClosestLine(joint, h, 0, cursor);
    EXPECT_EQ(cursor, lines[c.found].get());
  }
}

TEST_F(Spline, OnAHairpinTheSearchFindsTheOtherLegUnderTheCar) {
  // Out along y = 0, round a turn of 15, back along y = 15.
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0)),
                       Straight(D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(100, 15, 0)),
                       Straight(D3DXVECTOR3(100, 15, 0), D3DXVECTOR3(0, 15, 0))},
                      false);
  const auto& lines = s.GetLines();
  ASSERT_EQ(lines.size(), 18u);
  // The car is on the way back, on line 13; the square of half side 20
  // round it also holds the way out, where line 4 passes 15 units off.
  const D3DXVECTOR3 car(52, 15, 0);
  const CPLine& under = *lines[13];
  ASSERT_FLOAT_EQ(under.a.y, 15.0f);
  ASSERT_FLOAT_EQ(under.b.y, 15.0f);
  ASSERT_GT(under.a.x, car.x);
  ASSERT_LT(under.b.x, car.x);
  const float halfSide = 20.0f;
  auto inSquare = [&](const D3DXVECTOR3& q) {
    return std::fabs(q.x - car.x) <= halfSide && std::fabs(q.y - car.y) <= halfSide;
  };
  // Starting on the way out with only one end of the line in the square:
  // the walker switched on by the other end walks round the turn (or back
  // round the ring) into the square again.
  for (size_t start : {2u, 6u}) {
    SCOPED_TRACE(start);
    ASSERT_NE(inSquare(lines[start]->a), inSquare(lines[start]->b));
    CPLine* cursor = lines[start].get();
    float h = halfSide;
    EXPECT_FLOAT_EQ(s.FindClosestLine(car, h, 0, cursor), under.angle);
    EXPECT_EQ(cursor, &under) << "found the line at y = " << cursor->centre.y;
    EXPECT_NEAR(h, 0.0f, 1e-4f);
  }
}

TEST_F(Spline, ASearchWithNothingInItsSquareReturnsTheStart) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 0, 0)),
                       Straight(D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(100, 100, 0))},
                      true);
  for (size_t start : {0u, 5u, 11u}) {
    CPLine* cursor = s.GetLines()[start].get();
    float h = 20.0f;
    s.FindClosestLine(D3DXVECTOR3(1000, 1000, 0), h, 0, cursor);
    EXPECT_EQ(cursor, s.GetLines()[start].get());
    EXPECT_EQ(s.GetCurrentLine(), s.GetLines()[start].get());
  }
}

class GroundRamp : public CPPhysicWorldBase {
 public:
  float GetGroundHeight(const D3DXVECTOR3& p) const override {
    queriedHeights += p.z != 0.0f;
    return p.x * 0.5f + 1.0f;
  }
  mutable int queriedHeights = 0;
};

TEST_F(Spline, DropToGroundUsesThePhysicsWorldOrZero) {
  CPSpline& s = Build({Straight(D3DXVECTOR3(0, 0, 7), D3DXVECTOR3(100, 0, 7))}, false);
  s.DropToGround();
  for (const auto& line : s.GetLines()) {
    EXPECT_EQ(line->a.z, 0.0f);
    EXPECT_EQ(line->centre.z, 0.0f);
  }
  {
    GroundRamp ground;
    s.DropToGround();
    EXPECT_EQ(ground.queriedHeights, 0);
    const CPLine& l = *s.GetLines()[3];
    EXPECT_FLOAT_EQ(l.a.z, l.a.x * 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(l.b.z, l.b.x * 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(l.centre.z, l.centre.x * 0.5f + 1.0f);
  }
}

}  // namespace
