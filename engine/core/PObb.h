// The oriented collision box: a centre and half-extents in the owner's model
// space, placed in the world by a matrix. Update derives the eight world
// corners, the six face planes and the world-space extent; the box then
// answers ray and point queries.
//
// Corners: bit pattern of the signs (-x/+x, -y/+y, -z/+z) in this order:
//   0 (-,-,-) 1 (+,-,-) 2 (+,+,-) 3 (-,+,-) 4 (-,-,+) 5 (+,-,+) 6 (+,+,+) 7 (-,+,+)
// Faces: 0 z min, 1 x max, 2 y max, 3 x min, 4 y min, 5 z max.
//
// The two programs orient the faces differently, and a box takes the
// program's choice when it is made (HasOutwardFaces):
// - the game's planes point into the box (for a world matrix of positive
//   determinant): a point inside gives a plane value of 0 or more for all six
//   planes, and a ray from outside is reported at the face through which it
//   leaves the box;
// - the launcher's planes point out of the box: a point inside gives 0 or
//   less, and a ray from outside is reported at the face through which it
//   enters. The launcher also divides its world corners by w.
// Either way the reported plane's normal points back towards the ray's origin.
//
// The game holds its boxes through smart pointers; the launcher's game object
// holds them by value (a copy is a new object with no holders, so a box held
// by value must never be handed to a smart pointer).
#pragma once

#include "engine/core/PObject.h"
#include "platform/gfx/D3DX9Math.h"

class CPObb : public CPObject {
 public:
  static constexpr float kMinHalfExtent = 0.001f;

  // Copies both 4-float records (the fourth floats are carried, never read);
  // the three matrices start as identities and the world extent as
  // centre -/+ half-extents. Corners and planes are valid only after the
  // first Update.
  CPObb(const gfx::D3DXVECTOR4& centre, const gfx::D3DXVECTOR4& halfExtents);
  // The same from 3-float points (the fourth floats 0), as the launcher's
  // loaders make them.
  CPObb(const gfx::D3DXVECTOR3& centre, const gfx::D3DXVECTOR3& halfExtents);

  int GetSize() const override { return 424; }
  std::string GetDescription() const override { return "CPObb"; }

  // Clamps each half-extent below 0.001 (or not a number) to 0.001, stored
  // back, then recomputes corners, planes and world extent from the world
  // matrix.
  void Update();
  // With the origin inside (or on) the box: distance := 0 and true, the
  // plane left untouched. Otherwise the faces in order: a face the ray runs
  // against, crossed at 0 <= t < distance inside one of its two triangles,
  // sets distance := t and plane := its plane. True when any face was hit:
  // the far face in the game, the near face in the launcher.
  bool IntersectRay(const gfx::D3DXVECTOR3& origin, const gfx::D3DXVECTOR3& direction, float& distance,
                    gfx::D3DXPLANE& plane) const;
  // On the inner side of all six planes; a point on a face is inside.
  bool ContainsPoint(const gfx::D3DXVECTOR3& point) const;

  const gfx::D3DXVECTOR4& GetCentre() const { return m_Centre; }
  const gfx::D3DXVECTOR4& GetHalfExtents() const { return m_HalfExtents; }
  const gfx::D3DXVECTOR4& GetCorner(int i) const { return m_Corners[i]; }
  const gfx::D3DXPLANE& GetPlane(int face) const { return m_Planes[face]; }
  const gfx::D3DXVECTOR3& GetWorldMin() const { return m_WorldMin; }
  const gfx::D3DXVECTOR3& GetWorldMax() const { return m_WorldMax; }
  // The launcher's orientation: planes out of the box, corners divided by w.
  bool HasOutwardFaces() const { return m_bOutwardFaces; }

  // Carried with the box; no operation here reads it.
  gfx::D3DXMATRIX orientation;
  // Written by the owner before each Update.
  gfx::D3DXMATRIX worldMatrix;
  // The box's placement relative to its owner object (the launcher's game
  // object makes the world matrix from it); no operation here reads it.
  gfx::D3DXMATRIX localMatrix;

 private:
  gfx::D3DXVECTOR4 m_Centre;
  gfx::D3DXVECTOR4 m_HalfExtents;
  gfx::D3DXVECTOR4 m_Corners[8];
  gfx::D3DXPLANE m_Planes[6];
  gfx::D3DXVECTOR3 m_WorldMin;
  gfx::D3DXVECTOR3 m_WorldMax;
  bool m_bOutwardFaces;
};
