// A small placement frame: three axes (side, direction, up) and a position,
// with conversions between world and local coordinates and operations that
// rebuild an orthogonal frame from a direction and an up vector.
//
// The frame is left-handed: side is the local x axis, up the local y axis,
// direction the local z axis (forward). Every operation is virtual and the
// operations call each other through the table, so a derived frame that
// replaces one (IsLeftHanded, MakeSide, ...) changes the ones built on it.
//
// It is not an engine object: its owners embed it and copy it by value.
// Every operation that produces a vector writes it to `out` and returns it.
#pragma once

#include "platform/gfx/D3DX9Math.h"

class CPTransform {
 public:
  // The identity frame (see Reset).
  CPTransform() { Reset(); }
  CPTransform(const CPTransform&) = default;
  CPTransform& operator=(const CPTransform&) = default;

  virtual gfx::D3DXVECTOR3& GetSide(gfx::D3DXVECTOR3& out) const;
  virtual gfx::D3DXVECTOR3& SetSide(gfx::D3DXVECTOR3& out, float x, float y, float z);
  virtual gfx::D3DXVECTOR3& GetDirection(gfx::D3DXVECTOR3& out) const;
  virtual gfx::D3DXVECTOR3& SetDirection(gfx::D3DXVECTOR3& out, float x, float y, float z);
  virtual gfx::D3DXVECTOR3& GetUp(gfx::D3DXVECTOR3& out) const;
  virtual gfx::D3DXVECTOR3& SetUp(gfx::D3DXVECTOR3& out, float x, float y, float z);
  virtual gfx::D3DXVECTOR3& GetPosition(gfx::D3DXVECTOR3& out) const;
  virtual gfx::D3DXVECTOR3& SetPosition(gfx::D3DXVECTOR3& out, float x, float y, float z);

  virtual bool IsLeftHanded() const;
  // up (0, 1, 0), side MakeSide(up), direction (0, 0, 1), position 0.
  virtual void Reset();

  // (side . v, up . v, direction . v)
  virtual gfx::D3DXVECTOR3& ToLocalDirection(gfx::D3DXVECTOR3& out, const gfx::D3DXVECTOR3& v) const;
  // ToLocalDirection(p - position)
  virtual gfx::D3DXVECTOR3& ToLocalPoint(gfx::D3DXVECTOR3& out, const gfx::D3DXVECTOR3& p) const;
  // ToWorldDirection(p) + position
  virtual gfx::D3DXVECTOR3& ToWorldPoint(gfx::D3DXVECTOR3& out, const gfx::D3DXVECTOR3& p) const;
  // v.x * side + v.y * up + v.z * direction
  virtual gfx::D3DXVECTOR3& ToWorldDirection(gfx::D3DXVECTOR3& out, const gfx::D3DXVECTOR3& v) const;

  // side := up x direction (left-handed) or direction x up, normalised.
  virtual void UpdateSide();
  // up := the given vector, unchanged; UpdateSide; direction := side x up
  // (left-handed) or up x side, not normalised again. An up parallel to the
  // direction leaves a zero side and a zero direction.
  virtual void SetUpAxis(const gfx::D3DXVECTOR3& up);
  // direction := the given vector, unchanged; then SetUpNormalized(the given
  // up normalised): the frame keeps the up exactly and makes the direction
  // perpendicular to it.
  virtual void SetDirectionAndUp(const gfx::D3DXVECTOR3& direction, const gfx::D3DXVECTOR3& up);
  // SetUpAxis(the given vector normalised).
  virtual void SetUpNormalized(const gfx::D3DXVECTOR3& up);
  // Left-handed (-v.y, v.x, v.z); otherwise (v.y, v.x, v.z).
  virtual gfx::D3DXVECTOR3& MakeSide(gfx::D3DXVECTOR3& out, const gfx::D3DXVECTOR3& v) const;
  // v turned a quarter turn about the direction axis, from side towards up:
  // ToWorldDirection(MakeSide(ToLocalDirection(v))).
  virtual gfx::D3DXVECTOR3& TurnQuarterAboutDirection(gfx::D3DXVECTOR3& out, const gfx::D3DXVECTOR3& v) const;

  // Owners hold frames by value and never delete one through a pointer to
  // this class, so the destructor is not one of the operations.
  ~CPTransform() = default;

 private:
  gfx::D3DXVECTOR3 m_Side;
  gfx::D3DXVECTOR3 m_Direction;
  gfx::D3DXVECTOR3 m_Up;
  gfx::D3DXVECTOR3 m_Position;
};

// The identity frame, built before the program's main code runs.
extern const CPTransform g_IdentityTransform;
