// The racing level's paths: a spline is a chain of cubic Bezier segments
// from the level file, cut into straight pieces of 10.5 units (lines) linked
// into a ring. The race rules, respawning and the script functions find the
// piece a car is on, its direction angle and the car's sideways offset from
// it. A spline never enters the scene; its render part is a debug mesh of
// its pieces.
//
// A segment's length is the chord from its start to the point at t =
// 0.9000001 (the last of the steps 0.1, 0.2, ... summed in single precision
// that stays within 1), not its arc length; distances along the path map
// linearly onto each segment's parameter over that length. Stored levels
// and the race logic are tuned to both.
//
// The shooter has a path class of the same name; it lives in the namespace
// `shooter`, so the two never meet when the game program links the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "platform/gfx/D3DX9Math.h"

class CPDataFile;
class CPDataFileWriter;

struct SPBezierSegment {
  gfx::D3DXVECTOR3 p0;  // start
  gfx::D3DXVECTOR3 p1;  // first control
  gfx::D3DXVECTOR3 p2;  // second control
  gfx::D3DXVECTOR3 p3;  // end
  float length = 0.0f;

  gfx::D3DXVECTOR3 PointAt(float t) const;
  // The chord to the last sample of the tenths (see the header comment).
  float ComputeLength() const;
};

// One straight piece of the ring.
class CPLine {
 public:
  virtual ~CPLine() = default;
  virtual const char* GetTypeName() const { return "CPLine"; }

  // The line equation, angle, bounds and centre (x and y) from A and B.
  void Finish();

  gfx::D3DXVECTOR3 a{0, 0, 0};
  gfx::D3DXVECTOR3 b{0, 0, 0};
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  gfx::D3DXVECTOR3 centre{0, 0, 0};
  // Radians in [0, 2 pi): pi along +x, 0 along -x, 3 pi / 2 along +y.
  float angle = 0.0f;
  // lineA * x + lineB * y + lineC = 0 on the line.
  float lineA = 0.0f, lineB = 0.0f, lineC = 0.0f;
  // The ring: `next` is the line built before this one (the driving order,
  // which the angle points along), `previous` the line built after it.
  CPLine* previous = nullptr;
  CPLine* next = nullptr;
};

// One spline record of a level file: the name, the closed flag (int32),
// the segment count (int32) and per segment 12 floats: start, end, first
// control, second control.
struct SPSplineRecord {
  std::string name;
  bool closed = false;
  std::vector<SPBezierSegment> segments;

  // Reads at the file's position. A count beyond what the rest of the file
  // can hold is logged and only the whole segments there are taken.
  void Read(CPDataFile& file);
  // The same, refusing the record (false, with the reason and the byte
  // offset in `error`) when a length or count is negative or needs more
  // bytes than are left; nothing is read past the end.
  bool ReadChecked(CPDataFile& file, std::string& error);
  void Write(CPDataFileWriter& writer) const;

 private:
  // `count` segments in the file's order: start, end, first control,
  // second control.
  void ReadSegments(CPDataFile& file, int32_t count);
};

class CPSpline : public CPGameObject {
 public:
  static constexpr float kLineLength = 10.5f;
  // The debug mesh numbers its vertices with 16 bits, three per line: a
  // longer path is refused with a log line and gets no lines.
  static constexpr int32_t kMaxLines = 65535 / 3;
  static constexpr uint32_t kMeshColour = 0xFFFFFFFF;
  static constexpr int32_t kMeshLayer = 10;
  static constexpr const char* kMeshEffect = "test.fx";
  static constexpr const char* kMeshTexture = "error.tga";

  CPSpline();
  ~CPSpline() override;

  int GetSize() const override { return 1172; }
  std::string GetDescription() const override { return "CPSpline"; }
  // A spline never enters the scene.
  void AddToScene(int32_t) override {}
  void RemoveFromScene() override {}

  // Reads one spline record at the file's position and builds the
  // segments, the ring of lines and the debug mesh (the spline's render
  // part). Always true. A path that finishes no line has no lines, no ring
  // and no current line.
  bool BuildRenderData(CPDataFile& file);
  // The same from a record read before (the race level reads its whole
  // file first).
  bool Build(const SPSplineRecord& record);
  // Every line's centre, A and B take the ground height of the physics
  // world at their x and y (0 without a world).
  void DropToGround();
  // The line nearest the point (x and y) among those the walkers find
  // inside the square of half side `halfSide` around it, starting at the
  // cursor; the cursor and the current line become it. Then `steps` lines
  // back from it (along `previous`): halfSide := the point's signed offset
  // from that line (positive to the right of A -> B, so to the left of the
  // driving direction) and its angle is returned. Without lines, or
  // with a null cursor, 0 is returned and nothing changes.
  float FindClosestLine(const gfx::D3DXVECTOR3& point, float& halfSide, int steps, CPLine*& cursor);

  // The point at a distance along the path (reduced into the path when it
  // is closed); `point` is left as it is when no segment takes the distance.
  void PointAtDistance(float distance, gfx::D3DXVECTOR3& point) const;

  const std::string& GetSplineName() const { return m_Name; }
  bool IsClosed() const { return m_bClosed; }
  float GetTotalLength() const { return m_fTotalLength; }
  const std::vector<std::unique_ptr<SPBezierSegment>>& GetSegments() const { return m_Segments; }
  const std::vector<std::unique_ptr<CPLine>>& GetLines() const { return m_Lines; }
  CPLine* GetFirstLine() const { return m_pFirstLine; }
  CPLine* GetCurrentLine() const { return m_pCurrentLine; }

 private:
  void BuildLines();

  std::vector<std::unique_ptr<SPBezierSegment>> m_Segments;
  bool m_bClosed = false;
  float m_fTotalLength = 0.0f;
  std::string m_Name;
  CPLine* m_pCurrentLine = nullptr;
  std::vector<std::unique_ptr<CPLine>> m_Lines;
  CPLine* m_pFirstLine = nullptr;
};
