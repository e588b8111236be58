/*
 * Builds and queries the axis-aligned box. Widen grows minimum and maximum over oriented boxes or
 * other boxes. UpdateCentre or CentreFromMinimum then derive centre and halfExtents. The segment
 * and point tests read those derived fields, so they must be current. Refit grows the box by its
 * own corners projected through the shared g_ShadowProjection.
 */
#include "engine/core/PBoundingBox.h"

#include <cmath>

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

// Zero-initialised as a global, so every entry is 0 until a loader assigns it.
D3DXMATRIX g_ShadowProjection;

namespace {

void Widen(D3DXVECTOR3& minimum, D3DXVECTOR3& maximum, const D3DXVECTOR3& otherMin,
           const D3DXVECTOR3& otherMax) {
  if (minimum.x > otherMin.x) minimum.x = otherMin.x;
  if (minimum.y > otherMin.y) minimum.y = otherMin.y;
  if (minimum.z > otherMin.z) minimum.z = otherMin.z;
  if (maximum.x < otherMax.x) maximum.x = otherMax.x;
  if (maximum.y < otherMax.y) maximum.y = otherMax.y;
  if (maximum.z < otherMax.z) maximum.z = otherMax.z;
}

// The box over boxes 0 to count - 1, each reached through at(i).
template <class At>
void SpanBoxes(CPBoundingBox& bounds, size_t count, At at) {
  if (count == 0) {
    const float e = CPBoundingBox::kEmptyBound;
    bounds.minimum = D3DXVECTOR3(e, e, e);
    bounds.maximum = D3DXVECTOR3(-e, -e, -e);
    return;
  }
  bounds.minimum = at(0).GetWorldMin();
  bounds.maximum = at(0).GetWorldMax();
  for (size_t i = 1; i < count; ++i)
    Widen(bounds.minimum, bounds.maximum, at(i).GetWorldMin(), at(i).GetWorldMax());
  // Only the non-empty case reaches this, so an empty span leaves centre and halfExtents as they
  // were.
  bounds.UpdateCentre();
}

void CentreFromMinimum(CPBoundingBox& bounds) {
  // Equal to UpdateCentre in exact arithmetic, but it may round differently. For minimum 1 and
  // maximum 4: halfExtents 1.5, centre 2.5.
  bounds.halfExtents = (bounds.maximum - bounds.minimum) * 0.5f;
  bounds.centre = bounds.minimum + bounds.halfExtents;
}

}  // namespace

void CPBoundingBox::SetFromObbs(const std::vector<CPSmartPtr<CPObb>>& boxes) {
  SpanBoxes(*this, boxes.size(), [&](size_t i) -> const CPObb& { return *boxes[i]; });
}

void CPBoundingBox::SetFromObbs(const CPObb* boxes, size_t count) {
  SpanBoxes(*this, count, [&](size_t i) -> const CPObb& { return boxes[i]; });
}

void CPBoundingBox::SetFromObb(const CPObb& box) {
  minimum = box.GetWorldMin();
  maximum = box.GetWorldMax();
  CentreFromMinimum(*this);
}

void CPBoundingBox::Merge(const CPBoundingBox& other) {
  Widen(minimum, maximum, other.minimum, other.maximum);
  UpdateCentre();
}

void CPBoundingBox::MergeRender(const CPBoundingBox& other) {
  Widen(minimum, maximum, other.minimum, other.maximum);
  CentreFromMinimum(*this);
}

void CPBoundingBox::Refit() {
  // The old corners are copied first because Widen changes minimum and maximum inside the loop.
  const D3DXVECTOR3 lo = minimum, hi = maximum;
  const D3DXVECTOR3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                                  {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                                  {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  for (const D3DXVECTOR3& corner : corners) {
    D3DXVECTOR4 h;
    gfx::D3DXVec3Transform(&h, &corner, &g_ShadowProjection);
    if (h.w == 0.0f) continue;
    const D3DXVECTOR3 p(h.x / h.w, h.y / h.w, h.z / h.w);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    Widen(minimum, maximum, p, p);
  }
}

bool CPBoundingBox::IntersectsSphere(const D3DXVECTOR3& sphereCentre, float radius) const {
  // The vectors are read as three floats so one loop covers x, y and z.
  const float* s = sphereCentre;
  const float* lo = minimum;
  const float* hi = maximum;
  // The squared distance from the sphere's centre to the box's nearest point; an axis where the
  // centre lies within the box adds nothing. Box 0..1, centre (2, 0.5, 0.5), radius 1: d = 1, so
  // it touches.
  float d = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (s[i] < lo[i])
      d += (s[i] - lo[i]) * (s[i] - lo[i]);
    else if (s[i] > hi[i])
      d += (s[i] - hi[i]) * (s[i] - hi[i]);
  }
  return d <= radius * radius;
}

void CPBoundingBox::UpdateCentre() {
  centre = (minimum + maximum) * 0.5f;
  halfExtents = (maximum - minimum) * 0.5f;
}

bool CPBoundingBox::IntersectsSegment(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                                      float length) const {
  // The segment is taken as its midpoint and half-length. For box centre 0 with half-extents 1,
  // origin (3, 0, 0), direction (-1, 0, 0) and length 1: mid = (2.5, 0, 0), and 2.5 > 0.5 + 1
  // rejects it on x.
  const float h = length * 0.5f;
  const D3DXVECTOR3 mid = origin + direction * h;
  const D3DXVECTOR3 w = centre - mid;
  const D3DXVECTOR3& d = direction;
  const D3DXVECTOR3& e = halfExtents;

  if (std::fabs(w.x) > std::fabs(d.x) * h + e.x) return false;
  if (std::fabs(w.y) > std::fabs(d.y) * h + e.y) return false;
  if (std::fabs(w.z) > std::fabs(d.z) * h + e.z) return false;

  // The last three axes are the direction crossed with each box axis.
  if (std::fabs(w.y * d.z - w.z * d.y) > std::fabs(d.y) * e.z + std::fabs(d.z) * e.y) return false;
  if (std::fabs(w.z * d.x - w.x * d.z) > std::fabs(d.x) * e.z + std::fabs(d.z) * e.x) return false;
  if (std::fabs(w.x * d.y - w.y * d.x) > std::fabs(d.y) * e.x + std::fabs(d.x) * e.y) return false;
  return true;
}

bool CPBoundingBox::ContainsPoint(const D3DXVECTOR3& point) const {
  // Comparing with < puts boundary points outside; a box with zero half-extents on an axis
  // contains no point.
  return std::fabs(centre.x - point.x) < halfExtents.x && std::fabs(centre.y - point.y) < halfExtents.y &&
         std::fabs(centre.z - point.z) < halfExtents.z;
}
