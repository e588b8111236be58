#include "engine/core/PBoundingBox.h"

#include <cmath>

using gfx::D3DXVECTOR3;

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

}  // namespace

void CPBoundingBox::SetFromObbs(const std::vector<CPSmartPtr<CPObb>>& boxes) {
  if (boxes.empty()) {
    minimum = D3DXVECTOR3(kEmptyBound, kEmptyBound, kEmptyBound);
    maximum = D3DXVECTOR3(-kEmptyBound, -kEmptyBound, -kEmptyBound);
    return;
  }
  minimum = boxes.front()->GetWorldMin();
  maximum = boxes.front()->GetWorldMax();
  for (size_t i = 1; i < boxes.size(); ++i)
    Widen(minimum, maximum, boxes[i]->GetWorldMin(), boxes[i]->GetWorldMax());
  UpdateCentre();
}

void CPBoundingBox::Merge(const CPBoundingBox& other) {
  Widen(minimum, maximum, other.minimum, other.maximum);
  UpdateCentre();
}

void CPBoundingBox::UpdateCentre() {
  centre = (minimum + maximum) * 0.5f;
  halfExtents = (maximum - minimum) * 0.5f;
}

bool CPBoundingBox::IntersectsSegment(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                                      float length) const {
  const float h = length * 0.5f;
  const D3DXVECTOR3 mid = origin + direction * h;
  const D3DXVECTOR3 w = centre - mid;
  const D3DXVECTOR3& d = direction;
  const D3DXVECTOR3& e = halfExtents;

  if (std::fabs(w.x) > std::fabs(d.x) * h + e.x) return false;
  if (std::fabs(w.y) > std::fabs(d.y) * h + e.y) return false;
  if (std::fabs(w.z) > std::fabs(d.z) * h + e.z) return false;

  if (std::fabs(w.y * d.z - w.z * d.y) > std::fabs(d.y) * e.z + std::fabs(d.z) * e.y) return false;
  if (std::fabs(w.z * d.x - w.x * d.z) > std::fabs(d.x) * e.z + std::fabs(d.z) * e.x) return false;
  if (std::fabs(w.x * d.y - w.y * d.x) > std::fabs(d.y) * e.x + std::fabs(d.x) * e.y) return false;
  return true;
}

bool CPBoundingBox::ContainsPoint(const D3DXVECTOR3& point) const {
  return std::fabs(centre.x - point.x) < halfExtents.x && std::fabs(centre.y - point.y) < halfExtents.y &&
         std::fabs(centre.z - point.z) < halfExtents.z;
}
