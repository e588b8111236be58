// CPEnemyGrid: the flying enemies' boxes sorted into square cells of the
// x-y plane, so that a shot's segment test looks only at the enemies near
// its step instead of at every enemy. Each shot's step is short, and a
// battle of thousands of enemies and shots would otherwise test every enemy
// for every shot, every frame.
//
// It is a snapshot: the level makes it at the first segment test of the
// weapons system's pass (no enemy moves during that pass) and drops it when
// the pass ends or the registry of flying enemies changes.
//
// The cells are as large as the enemies commonly are (the median box), and
// only the cells that hold something are kept, in a table by cell, so that
// an enemy far from the rest costs nothing. Of the objects in the cells a
// segment reaches, only those whose box in x and y the segment's reaches
// are candidates: where a formation crowds, a shot approaching it does not
// test every enemy of the cells it flies through. The grid only narrows the
// walk down and never changes its answer: an object is put in every cell
// its box reaches (with the sign of a damaged box's half-extents ignored),
// the segment's extent is widened by a margin against rounding, and the
// candidates come back in the order the objects were given, so equally near
// hits resolve as the walk over every enemy resolves them. An object whose
// box is not finite, or reaches very many cells, is a candidate of every
// segment; a segment that is not finite or reaches more cells than there are
// objects is left to the full walk.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/D3DX9Math.h"

class CPGameObject;

class CPEnemyGrid {
 public:
  // An object reaching more cells than this is tested for every segment
  // instead: a few large objects must not fill the grid.
  static constexpr int kMaxCellsPerObject = 64;
  // Cells are never smaller than this, whatever the boxes.
  static constexpr double kMinCell = 0.05;

  // Sorts the objects (null ones are left out) by their bounding boxes;
  // their order is the order the candidates keep.
  void Build(const std::vector<CPGameObject*>& objects);
  void Clear();

  // The objects whose boxes may meet the segment from origin over length
  // along direction, in build order, into `out` (replaced). False when the
  // grid cannot narrow the segment down: every object is then a candidate.
  bool Candidates(const gfx::D3DXVECTOR3& origin, const gfx::D3DXVECTOR3& direction, float length,
                  std::vector<CPGameObject*>& out);

  size_t GetObjectCount() const { return m_Objects.size(); }
  double GetCellSize() const { return m_fCell; }

 private:
  struct SPCellRange {
    int64_t x0, y0, x1, y1;
    int64_t Count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
  };
  // The cells the extent reaches; false when they lie too far out to count.
  bool Cells(double minX, double minY, double maxX, double maxY, SPCellRange& range) const;
  size_t Bucket(int64_t x, int64_t y) const;

  // An object's box in x and y, its half-extents taken without their sign.
  struct SPExtent {
    double x0, y0, x1, y1;
  };

  std::vector<CPGameObject*> m_Objects;
  std::vector<SPExtent> m_Extents;
  // The indices of the objects by bucket of the table (bucket b holds
  // m_Entries[m_BucketStart[b] .. m_BucketStart[b + 1]); cells that share a
  // bucket share its entries), and of the objects every segment tests.
  std::vector<uint32_t> m_BucketStart;
  std::vector<uint32_t> m_Entries;
  std::vector<uint32_t> m_Everywhere;
  size_t m_BucketMask = 0;
  double m_fCell = 1.0;
  // Scratch of Candidates: the indices gathered and a mark per object.
  std::vector<uint32_t> m_Gathered;
  std::vector<uint8_t> m_Marked;
};
