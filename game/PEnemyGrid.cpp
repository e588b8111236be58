/*
 * Build keeps the non-null objects and computes each one's x-y extent. It takes the median extent
 * size (at least kMinCell) as the cell size. Each object index is then stored under every cell its
 * extent reaches, in a hash table packed by counting sort into m_BucketStart and m_Entries.
 * Candidates turns a segment into a cell range and walks those buckets. It keeps the objects whose
 * extent overlaps the segment's, drops repeats with m_Marked, and returns the survivors in build
 * order together with m_Everywhere. Build must run before Candidates, and Clear empties every
 * table.
 */
#include "game/PEnemyGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PGameObject.h"

namespace {

// Cell numbers beyond this are not counted in: such a box or segment lies
// too far out for the grid.
constexpr double kFarthestCell = 1e9;

// A NaN or an infinity in any of the four makes this false.
bool Finite(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

void CPEnemyGrid::Clear() {
  m_Objects.clear();
  m_BucketStart.clear();
  m_Entries.clear();
  m_Everywhere.clear();
  m_Extents.clear();
  m_Marked.clear();
  m_BucketMask = 0;
}

bool CPEnemyGrid::Cells(double minX, double minY, double maxX, double maxY, SPCellRange& range) const {
  const double x0 = std::floor(minX / m_fCell), y0 = std::floor(minY / m_fCell);
  const double x1 = std::floor(maxX / m_fCell), y1 = std::floor(maxY / m_fCell);
  // This runs before the casts. With every cell number under 1e9, Count is at most about 2e9 × 2e9
  // = 4e18, which still fits in int64_t. A NaN fails every comparison and so returns false.
  if (!(std::fabs(x0) < kFarthestCell && std::fabs(y0) < kFarthestCell && std::fabs(x1) < kFarthestCell &&
        std::fabs(y1) < kFarthestCell))
    return false;
  range = {static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
           static_cast<int64_t>(y1)};
  return true;
}

size_t CPEnemyGrid::Bucket(int64_t x, int64_t y) const {
  // Negative cell numbers wrap to unsigned values, which is defined. Each coordinate is multiplied
  // by an odd constant, and the final shift folds high bits into the low bits that the mask keeps.
  const uint64_t h =
      static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h ^ (h >> 29)) & m_BucketMask;
}

void CPEnemyGrid::Build(const std::vector<CPGameObject*>& objects) {
  Clear();
  for (CPGameObject* object : objects)
    if (object) m_Objects.push_back(object);
  // One mark per object. Candidates resets every mark it sets, so all marks are 0 between calls.
  m_Marked.assign(m_Objects.size(), 0);

  // Each object's extent in x and y, and the size of the finite ones.
  m_Extents.resize(m_Objects.size());
  std::vector<double> sizes;
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    const CPBoundingBox& box = m_Objects[i]->boundingBox;
    const double ex = std::fabs(static_cast<double>(box.halfExtents.x));
    const double ey = std::fabs(static_cast<double>(box.halfExtents.y));
    m_Extents[i] = {box.centre.x - ex, box.centre.y - ey, box.centre.x + ex, box.centre.y + ey};
    const SPExtent& e = m_Extents[i];
    if (Finite(e.x0, e.y0, e.x1, e.y1)) sizes.push_back(std::max(e.x1 - e.x0, e.y1 - e.y0));
  }
  m_fCell = kMinCell;
  if (!sizes.empty()) {
    // The median comes without a full sort. For sizes {1, 4, 2}, the middle element is 2, so cells
    // are 2 wide.
    auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    // Finite extents can still give an infinite difference, so that median is skipped.
    if (std::isfinite(*middle)) m_fCell = std::max(*middle, kMinCell);
  }

  // The cells of each object; those with none go everywhere.
  std::vector<SPCellRange> ranges(m_Objects.size());
  std::vector<bool> everywhere(m_Objects.size(), false);
  size_t entries = 0;
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    const SPExtent& e = m_Extents[i];
    if (!Finite(e.x0, e.y0, e.x1, e.y1) || !Cells(e.x0, e.y0, e.x1, e.y1, ranges[i]) ||
        ranges[i].Count() > kMaxCellsPerObject) {
      everywhere[i] = true;
      m_Everywhere.push_back(static_cast<uint32_t>(i));
      continue;
    }
    entries += static_cast<size_t>(ranges[i].Count());
  }

  // A table of at least twice as many buckets as entries, counted first and
  // then filled, bucket by bucket in object order.
  size_t buckets = 16;
  while (buckets < 2 * entries) buckets *= 2;
  // The bucket count is a power of two, so masking is a modulo. For example, 20 entries give 16 →
  // 32 → 64 buckets and mask 63.
  m_BucketMask = buckets - 1;
  // Counts go into slot b + 1 so that the prefix sum below turns them into starts, and bucket b
  // then spans [start[b], start[b + 1]).
  m_BucketStart.assign(buckets + 1, 0);
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    if (everywhere[i]) continue;
    const SPCellRange& r = ranges[i];
    for (int64_t y = r.y0; y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x) ++m_BucketStart[Bucket(x, y) + 1];
  }
  for (size_t b = 0; b < buckets; ++b) m_BucketStart[b + 1] += m_BucketStart[b];
  m_Entries.resize(entries);
  // These are per-bucket write cursors. Filling in object order keeps each bucket's indices
  // ascending, though cells sharing a bucket can repeat an index.
  std::vector<uint32_t> next(m_BucketStart.begin(), m_BucketStart.end() - 1);
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    if (everywhere[i]) continue;
    const SPCellRange& r = ranges[i];
    for (int64_t y = r.y0; y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x) m_Entries[next[Bucket(x, y)]++] = static_cast<uint32_t>(i);
  }
}

bool CPEnemyGrid::Candidates(const gfx::D3DXVECTOR3& origin, const gfx::D3DXVECTOR3& direction, float length,
                             std::vector<CPGameObject*>& out) {
  out.clear();
  const gfx::D3DXVECTOR3 end = origin + direction * length;
  // The end point is computed in float and may overflow, which also gives false.
  if (!Finite(origin.x, origin.y, end.x, end.y)) return false;
  // The segment's extent, widened by more than the rounding of the box test
  // can make up.
  double x0 = std::min(origin.x, end.x), x1 = std::max(origin.x, end.x);
  double y0 = std::min(origin.y, end.y), y1 = std::max(origin.y, end.y);
  // For example, coordinates up to 1000 give a margin of 0.001 + 0.01 = 0.011.
  const double margin = 1e-3 + 1e-5 * std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  SPCellRange r;
  if (!Cells(x0 - margin, y0 - margin, x1 + margin, y1 + margin, r)) return false;
  // A segment may reach at most max(64, object count) cells; beyond that, walking cells costs more
  // than the full walk.
  const int64_t limit = std::max<int64_t>(kMaxCellsPerObject, static_cast<int64_t>(m_Objects.size()));
  if (r.Count() > limit) return false;

  // Everywhere objects are never in m_Entries, so they cannot be gathered twice.
  m_Gathered.assign(m_Everywhere.begin(), m_Everywhere.end());
  if (!m_Entries.empty()) {
    // Only the objects whose extent the segment's reaches: a cell (and a
    // bucket, which other cells may share) holds others too.
    const SPExtent s{x0 - margin, y0 - margin, x1 + margin, y1 + margin};
    for (int64_t y = r.y0; y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x) {
        const size_t b = Bucket(x, y);
        for (uint32_t k = m_BucketStart[b]; k < m_BucketStart[b + 1]; ++k) {
          const uint32_t i = m_Entries[k];
          const SPExtent& e = m_Extents[i];
          // The mark stops an object that is reached through several cells or a shared bucket from
          // being added again.
          if (m_Marked[i] || e.x1 < s.x0 || e.x0 > s.x1 || e.y1 < s.y0 || e.y0 > s.y1) continue;
          m_Marked[i] = 1;
          m_Gathered.push_back(i);
        }
      }
  }
  // Indices are build positions, so sorting restores build order, and clearing the marks readies
  // the next call.
  std::sort(m_Gathered.begin(), m_Gathered.end());
  for (uint32_t i : m_Gathered) {
    m_Marked[i] = 0;
    out.push_back(m_Objects[i]);
  }
  return true;
}
