/*
 * Reads spline records from level data, evaluates their Bezier segments, cuts the path into a ring
 * of straight pieces and finds which piece a point lies near. Build turns a record into owned
 * segments with their lengths and a total, then BuildLines samples the path every kLineLength
 * through PointAtDistance, and Build emits the debug mesh from the finished lines. BuildLines must
 * run after the segment lengths and m_fTotalLength are set, because it steps by distance.
 * FindClosestLine walks the ring both ways from a caller's cursor and leaves its answer in that
 * cursor and in m_pCurrentLine.
 */
#include "engine/scene/PSpline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PDataFileChecks.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PPhysicWorldBase.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PRenderPart.h"

using gfx::D3DXVECTOR3;

namespace {

// Twelve 4-byte floats per segment, the four points of three floats each; Read and ReadChecked
// divide the bytes left by this to bound the count.
constexpr int32_t kSegmentBytes = 12 * 4;
constexpr float kPi = 3.14159265358979f;

D3DXVECTOR3 ReadPoint(CPDataFile& file) {
  D3DXVECTOR3 p;
  p.x = file.ReadFloat();
  p.y = file.ReadFloat();
  p.z = file.ReadFloat();
  return p;
}

void WritePoint(CPDataFileWriter& writer, const D3DXVECTOR3& p) {
  writer.Write(&p.x, 4);
  writer.Write(&p.y, 4);
  writer.Write(&p.z, 4);
}

}  // namespace

// Cubic Bernstein form; t is not clamped, so values outside [0, 1] extrapolate the curve.
D3DXVECTOR3 SPBezierSegment::PointAt(float t) const {
  const float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * t * u * u) + p2 * (3.0f * t * t * u) + p3 * (t * t * t);
}

float SPBezierSegment::ComputeLength() const {
  float chord = 0.0f;
  // Each pass replaces `chord`, so only the distance to the last sample inside 1 survives.
  for (float t = 0.1f; t <= 1.0f; t += 0.1f) {
    const D3DXVECTOR3 d = PointAt(t) - p0;
    chord = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return chord;
}

// A and B must differ in x or y; otherwise dx and dy stay 0 and the angle comes out as pi / 2.
void CPLine::Finish() {
  float dx = b.x - a.x;
  float dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Only x and y are normalised, so the line equation and angle ignore height.
  if (length > 0.0f) dx /= length, dy /= length;
  // The normal (dy, -dx) with lineC chosen so that A satisfies the equation: dy * a.x - dx * a.y +
  // dx * a.y - dy * a.x = 0.
  lineA = dy;
  lineB = -dx;
  lineC = dx * a.y - dy * a.x;
  const float along = SafeAcos(std::clamp(dx, -1.0f, 1.0f));
  // Worked directions: +x gives dx 1, along 0, angle pi; -x gives along pi, angle 0; +y gives
  // along pi / 2 with dy > 0, so 3 pi / 2; -y gives pi / 2.
  angle = dy > 0.0f ? kPi + along : kPi - along;
  minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
  centre.x = (minX + maxX) * 0.5f;
  centre.y = (minY + maxY) * 0.5f;
}

void SPSplineRecord::Read(CPDataFile& file) {
  name = file.ReadString();
  closed = file.ReadInt() != 0;
  int32_t count = file.ReadInt();
  segments.clear();
  // A zero or negative count leaves the record with no segments.
  if (count <= 0) return;
  // Example: 100 bytes left gives room 100 / 48 = 2, so an announced count of 5 is cut to 2.
  const int32_t room = std::max(0, file.GetSize() - file.GetPosition()) / kSegmentBytes;
  if (count > room) {
    LogPrint(GetLog(), 0, "Spline %s: %d segments announced, the file holds %d\n", name.c_str(), count, room);
    count = room;
  }
  ReadSegments(file, count);
}

// Must be given a count the file can hold; Read and ReadChecked bound it first.
void SPSplineRecord::ReadSegments(CPDataFile& file, int32_t count) {
  segments.resize(static_cast<size_t>(count));
  for (SPBezierSegment& s : segments) {
    // The file order is start, end, then the controls; Write keeps the same order so a written
    // record reads back unchanged.
    s.p0 = ReadPoint(file);
    s.p3 = ReadPoint(file);
    s.p1 = ReadPoint(file);
    s.p2 = ReadPoint(file);
  }
}

bool SPSplineRecord::ReadChecked(CPDataFile& file, std::string& error) {
  if (!datacheck::ReadText(file, "spline name length", name, error)) return false;
  if (datacheck::BytesLeft(file) < 4) return datacheck::Fail(file, error, "the data ends before a spline's flag");
  closed = file.ReadInt() != 0;
  int32_t count = 0;
  // ReadCount is given the segment size so it can refuse a count needing more bytes than remain.
  if (!datacheck::ReadCount(file, "segment count", kSegmentBytes, count, error)) return false;
  ReadSegments(file, count);
  return true;
}

void SPSplineRecord::Write(CPDataFileWriter& writer) const {
  writer.WriteString(name);
  writer.WriteInt(closed ? 1 : 0);
  writer.WriteInt(static_cast<int32_t>(segments.size()));
  for (const SPBezierSegment& s : segments) {
    WritePoint(writer, s.p0);
    WritePoint(writer, s.p3);
    WritePoint(writer, s.p1);
    WritePoint(writer, s.p2);
  }
}

CPSpline::CPSpline() : CPGameObject("CPSpline") {}

CPSpline::~CPSpline() {
  m_Lines.clear();
  m_Segments.clear();
}

bool CPSpline::BuildRenderData(CPDataFile& file) {
  SPSplineRecord record;
  record.Read(file);
  return Build(record);
}

bool CPSpline::Build(const SPSplineRecord& record) {
  // The mesh becomes the spline's render part; CPSmartPtr holds it while it is filled.
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(this);
  renderPart = mesh.Get();
  kind = RENDER_PART_MESH;

  m_Name = record.name;
  m_bClosed = record.closed;
  m_fTotalLength = 0.0f;
  m_Segments.clear();
  for (const SPBezierSegment& s : record.segments) {
    // Each segment is copied and gets its length here, so the record's own lengths are not used.
    auto segment = std::make_unique<SPBezierSegment>(s);
    segment->length = segment->ComputeLength();
    m_fTotalLength += segment->length;
    m_Segments.push_back(std::move(segment));
  }

  BuildLines();
  for (const auto& line : m_Lines) {
    const auto n = static_cast<uint16_t>(mesh->modelVertices.size());
    // Three vertices per line, A, B and B again, so each line is a degenerate triangle.
    for (const D3DXVECTOR3* p : {&line->a, &line->b, &line->b}) {
      SPVertex v{};
      v.x = p->x, v.y = p->y, v.z = p->z;
      v.diffuse = kMeshColour;
      mesh->modelVertices.push_back(v);
    }
    // 16-bit indices stay in range because BuildLines keeps the line count at most kMaxLines,
    // 21845 lines or 65535 vertices.
    for (uint16_t i = 0; i < 3; ++i) mesh->indices.push_back(static_cast<uint16_t>(n + i));
  }
  if (CPMaterialManager* materials = GetMaterialManager())
    mesh->SetMaterial(materials->GetMaterial(kMeshLayer, kMeshEffect, {kMeshTexture}));
  // World vertices start as a copy of the model vertices.
  mesh->worldVertices = mesh->modelVertices;
  return true;
}

void CPSpline::BuildLines() {
  m_Lines.clear();
  m_pFirstLine = m_pCurrentLine = nullptr;
  // The negated tests also turn away a NaN length and, below, an infinite line count.
  if (!(m_fTotalLength > 0.0f)) return;
  if (!(m_fTotalLength / kLineLength <= static_cast<float>(kMaxLines))) {
    LogPrint(GetLog(), 0, "Spline %s: a path of length %g is too long; it gets no lines\n", m_Name.c_str(),
             static_cast<double>(m_fTotalLength));
    return;
  }

  // The piece being built; it joins the lines once A and B differ in x or y.
  auto building = std::make_unique<CPLine>();
  CPLine* last = nullptr;
  D3DXVECTOR3 a(0, 0, 0);
  // Example: a length of 30 steps s = 0, 10.5, 21; at 21 the end 31.5 is past 30, so an open path
  // keeps B equal to A and skips that piece, while a closed path wraps B to 1.5.
  for (float s = 0.0f; s < m_fTotalLength;) {
    PointAtDistance(s, a);
    const float s2 = s + kLineLength;
    D3DXVECTOR3 b = a;
    if (m_bClosed || s2 <= m_fTotalLength) PointAtDistance(s2, b);
    building->a = a;
    building->b = b;
    if (a.x != b.x || a.y != b.y) {
      building->Finish();
      // `next` leads to the line built before: the driving order, along
      // which every line's angle (B towards A) points. `previous` leads to
      // the line built after.
      building->next = last;
      if (last) last->previous = building.get();
      last = building.get();
      m_Lines.push_back(std::move(building));
      // A skipped piece reuses `building` for the next step instead of allocating a new one.
      building = std::make_unique<CPLine>();
    }
    s = s2;
  }
  if (m_Lines.empty()) return;
  m_pFirstLine = m_Lines.front().get();
  // Closes the ring even for an open path: the first line's `next` is the last line built, and the
  // last line's `previous` is the first.
  last->previous = m_pFirstLine;
  m_pFirstLine->next = last;
  m_pCurrentLine = m_pFirstLine;
}

void CPSpline::PointAtDistance(float distance, D3DXVECTOR3& point) const {
  // Only closed paths are reduced; an open path's distance past the end falls through every
  // segment and leaves `point` unchanged.
  if (m_bClosed && m_fTotalLength > 0.0f && distance > m_fTotalLength) {
    // The builder's steps wrap once at most; the remainder keeps a distance
    // far beyond a tiny path from subtracting forever.
    if (distance > 4.0f * m_fTotalLength) {
      distance = std::fmod(distance, m_fTotalLength);
      // A remainder of 0 maps to the path's end, which the segment walk then finds at the last
      // segment with t = 1.
      if (distance == 0.0f) distance = m_fTotalLength;
    }
    while (distance > m_fTotalLength) distance -= m_fTotalLength;
  }
  // Example: lengths 5 and 10 and distance 8 pass the first segment, leaving 3, so the second
  // segment is evaluated at t = 3 / 10 = 0.3.
  for (const auto& segment : m_Segments) {
    if (distance <= segment->length) {
      // A segment of no length is its start point.
      point = segment->PointAt(segment->length > 0.0f ? distance / segment->length : 0.0f);
      return;
    }
    distance -= segment->length;
  }
}

void CPSpline::DropToGround() {
  const CPPhysicWorldBase* world = GetPhysicWorld();
  auto drop = [world](D3DXVECTOR3& p) {
    // Only z changes, so each line's equation, angle and bounds in x and y stay valid.
    p.z = world ? world->GetGroundHeight(D3DXVECTOR3(p.x, p.y, 0.0f)) : 0.0f;
  };
  for (const auto& line : m_Lines) {
    drop(line->centre);
    drop(line->a);
    drop(line->b);
  }
}

float CPSpline::FindClosestLine(const D3DXVECTOR3& point, float& halfSide, int steps, CPLine*& cursor) {
  // The cursor must point into this spline's ring; it is followed without a check.
  if (m_Lines.empty() || !cursor) return 0.0f;
  const float h = halfSide;
  auto inSquare = [&](const D3DXVECTOR3& q) {
    return point.x - h <= q.x && q.x <= point.x + h && point.y - h <= q.y && q.y <= point.y + h;
  };
  auto centreDistance = [&](const CPLine* line) {
    const float dx = point.x - line->centre.x;
    const float dy = point.y - line->centre.y;
    return dx * dx + dy * dy;
  };

  CPLine* start = cursor;
  m_pCurrentLine = start;
  CPLine* best = start;
  // The starting bound is 100 * h compared with squared centre distances, and the start line stays
  // best unless a walker finds a line below that bound.
  float bestDistance = 100.0f * h;

  enum EWalker { kOutside, kInside, kFinished };
  EWalker backState = kOutside;
  EWalker forwardState = kOutside;
  CPLine* back = start->previous;
  CPLine* forward = start->next;
  // Each walker is switched on by the end of the start line that its first
  // line shares: `previous` (built after) begins at the start line's B,
  // `next` (built before) ends at its A. A walker left outside walks on
  // until it enters the square, so it can find the path's other leg where
  // it passes through the square again.
  const bool startA = inSquare(start->a);
  const bool startB = inSquare(start->b);
  if (startB) backState = kInside;
  if (startA) forwardState = kInside;
  if (startA || startB) bestDistance = std::min(bestDistance, centreDistance(start));

  // In a ring the two walkers meet after at most as many steps as there are
  // lines.
  while (!(backState == kFinished && forwardState == kFinished) && back != forward) {
    if (backState == kOutside && (inSquare(back->a) || inSquare(back->b))) backState = kInside;
    if (backState == kInside) {
      if (inSquare(back->b) || inSquare(back->a)) {
        const float d = centreDistance(back);
        if (d < bestDistance) bestDistance = d, best = back;
      } else {
        backState = kFinished;
      }
    }
    if (forwardState == kOutside && (inSquare(forward->a) || inSquare(forward->b))) forwardState = kInside;
    if (forwardState == kInside) {
      if (inSquare(forward->b) || inSquare(forward->a)) {
        const float d = centreDistance(forward);
        if (d < bestDistance) bestDistance = d, best = forward;
      } else {
        forwardState = kFinished;
      }
    }
    back = back->previous;
    forward = forward->next;
  }

  m_pCurrentLine = best;
  cursor = best;
  CPLine* line = best;
  // The ring repeats every m_Lines.size() steps.
  for (size_t i = 0, n = steps > 0 ? static_cast<size_t>(steps) % m_Lines.size() : 0; i < n; ++i)
    line = line->previous;

  const D3DXVECTOR3& a = line->a;
  const D3DXVECTOR3& b = line->b;
  const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  // The cross product of A -> B with A -> point, over the piece's length. Example: A (0, 0), B
  // (10, 0) and point (5, -3) give (0 - 10 * -3 - 0) / 10 = 3.
  halfSide = ((b.y - a.y) * point.x - (b.x - a.x) * point.y - (b.y * a.x - b.x * a.y)) / length;
  return line->angle;
}
