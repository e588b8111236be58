// The axis-aligned box record: the bounding box of a game object around its
// oriented boxes and its children. After every operation that changes
// minimum or maximum, except Refit and SetFromObbs of no boxes,
// centre = (minimum + maximum) / 2 and halfExtents = (maximum - minimum) / 2
// per axis.
//
// The game uses SetFromObbs over smart pointers, Merge and the two queries;
// the launcher's game object keeps its boxes by value and adds the box of one
// box, the merge of render boxes, the shadow widening and the sphere test.
#pragma once

#include <cstddef>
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
  // The same over boxes held by value. A template only so that a braced list
  // ({} or {box}) still means the boxes held by smart pointers.
  template <class Allocator>
  void SetFromObbs(const std::vector<CPObb, Allocator>& boxes) {
    SetFromObbs(boxes.data(), boxes.size());
  }
  void SetFromObbs(const CPObb* boxes, size_t count);
  // The box over one box's world extent (valid from its construction).
  void SetFromObb(const CPObb& box);
  // Grows to contain the other box.
  void Merge(const CPBoundingBox& other);
  // Grows the same way; then halfExtents := (maximum - minimum) / 2 and
  // centre := minimum + halfExtents.
  void MergeRender(const CPBoundingBox& other);
  void UpdateCentre();
  // The shadow widening: grows to contain the eight corners of the box
  // projected by g_ShadowProjection (with the division by w), the old box
  // included. A corner that projects to no finite point (w = 0, as with the
  // all-zero projection before a level sets one) is skipped. Centre and
  // half-extents are left for UpdateCentre.
  void Refit();
  // Whether the sphere reaches the box; a sphere touching it counts.
  bool IntersectsSphere(const gfx::D3DXVECTOR3& sphereCentre, float radius) const;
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

// The shadow projection of the launcher's scene: all zeros until the racing
// level loader builds it from the level's light and ground plane.
extern gfx::D3DXMATRIX g_ShadowProjection;
