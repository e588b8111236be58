// The axis-aligned box record of the game: the bounding box of a game object
// around its oriented boxes and its children. After every operation that
// changes minimum or maximum, centre = (minimum + maximum) / 2 and
// halfExtents = (maximum - minimum) / 2 per axis.
#pragma once

#include <vector>

#include "engine/core/PObb.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

struct CPBoundingBox {
  // What SetFromObbs leaves for no boxes: inverted bounds that any Merge
  // replaces by exactly the merged box.
  static constexpr float kEmptyBound = 1e6f;

  // The box over the world extents of the boxes (valid after their Update).
  // No boxes: minimum 1e6 and maximum -1e6 on every axis, centre and
  // half-extents unchanged.
  void SetFromObbs(const std::vector<CPSmartPtr<CPObb>>& boxes);
  // Grows to contain the other box.
  void Merge(const CPBoundingBox& other);
  void UpdateCentre();
  // Separating-axis test of the segment from origin to origin + length *
  // direction against the box; touching counts as overlapping.
  bool IntersectsSegment(const gfx::D3DXVECTOR3& origin, const gfx::D3DXVECTOR3& direction,
                         float length) const;
  // Strictly inside: a point on the boundary is outside.
  bool ContainsPoint(const gfx::D3DXVECTOR3& point) const;

  gfx::D3DXVECTOR3 minimum;
  gfx::D3DXVECTOR3 maximum;
  gfx::D3DXVECTOR3 centre;
  gfx::D3DXVECTOR3 halfExtents;
};
