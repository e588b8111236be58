/*
 * Builds a field of textured star quads: the constructor cuts the texture into a grid of cells,
 * Create sets the extent and fills the parallel star and frame arrays, Scroll moves the stars and
 * re-places the ones that leave, and WriteGeometry turns both arrays into vertices and indices.
 * The two arrays keep one length because Create assigns both together and PlaceStar writes a
 * star's frame by the same index, so Create must run before Scroll or WriteGeometry have anything
 * to work on.
 */
#include "game/PStarField.h"

#include <algorithm>

#include "engine/core/PLog.h"
#include "engine/render/PMaterial.h"
#include "platform/win/Random.h"

namespace {

// One draw of the program's generator scaled to 0..1, fresh at every use.
float R() {
  return static_cast<float>(win::rand()) * 0.00003051851f;
}

// A sprite: one of the twelve common cells, now and then moved on by up to
// three cells into the rare ones. The cell table ends at 15, where a star
// of two extreme draws stays.
int32_t DrawFrame() {
  // The common cell comes from the first draw; a second draw below 0.1 adds a third draw's offset
  // of 0 to 3, and the min keeps the index inside m_Cells.
  int32_t frame = static_cast<int32_t>(R() * 12.0f);
  if (R() < 0.1f) frame += static_cast<int32_t>(R() * 4.0f);
  return std::min(frame, CPStarField::kFrameCount - 1);
}

}  // namespace

CPStarField::CPStarField() : CPGameObject("Stars") {
  for (int m = 0; m < kGridSize; ++m)
    for (int n = 0; n < kGridSize; ++n) {
      const float step = 1.0f / kGridSize;
      // Cells are row-major: with kGridSize 4 the step is 0.25, so m = 1, n = 2 fills cell 6 with
      // (0.5, 0.25, 0.75, 0.5).
      m_Cells[m * kGridSize + n] = {n * step, m * step, (n + 1) * step, (m + 1) * step};
    }
}

CPStarField::~CPStarField() {
  m_Stars.clear();
  m_Frames.clear();
}

void CPStarField::Create(float xMin, float xMax, float yMin, float yMax, int count) {
  m_fXMin = xMin;
  m_fXMax = xMax;
  m_fYMin = yMin;
  m_fYMax = yMax;

  if (CPMaterialManager* materials = GetMaterialManager())
    SetMaterial(materials->GetMaterial(kMaterialLayer, kEffect, {kTexture}));

  if (count < 0) {
    LogPrint(GetLog(), 0, "A star field of %d stars has none\n", count);
    count = 0;
  } else if (count > kMaxStars) {
    LogPrint(GetLog(), 0, "A star field of %d stars keeps %d of them\n", count, kMaxStars);
    count = kMaxStars;
  }
  m_fHalfSize = 0.1f;
  m_Stars.assign(static_cast<size_t>(count), SPStar{0.0f, 0.0f, 0.0f});
  m_Frames.assign(static_cast<size_t>(count), 0);
  for (size_t i = 0; i < m_Stars.size(); ++i) {
    // PlaceStar leaves y alone, so the first height is drawn here across the whole extent, unlike
    // that of a reborn star.
    m_Stars[i].y = yMin + R() * (yMax - yMin);
    PlaceStar(i);
  }
}

void CPStarField::PlaceStar(size_t index) {
  SPStar& star = m_Stars[index];
  star.x = m_fXMin + R() * (m_fXMax - m_fXMin);
  star.speed = 0.1f + 0.4f * R();
  m_Frames[index] = DrawFrame();
}

void CPStarField::Scroll(float step, float scroll) {
  m_fScroll = scroll;
  for (size_t i = 0; i < m_Stars.size(); ++i) {
    SPStar& star = m_Stars[i];
    star.y -= step * star.speed;
    if (star.y > m_fYMax) {
      star.y = m_fYMin - R();
      PlaceStar(i);
    }
  }
}

void CPStarField::WriteGeometry(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) {
  const float s = m_fHalfSize;
  for (size_t i = 0; i < m_Stars.size(); ++i) {
    const SPStar& star = m_Stars[i];
    const SPCell& cell = m_Cells[m_Frames[i]];
    const float y = star.y + m_fScroll;
    const struct {
      float x, y, u, v;
    } corners[4] = {{star.x - s, y - s, cell.uMin, cell.vMin},
                    {star.x + s, y - s, cell.uMax, cell.vMin},
                    {star.x + s, y + s, cell.uMax, cell.vMax},
                    {star.x - s, y + s, cell.uMin, cell.vMax}};
    for (const auto& c : corners)
      *vertices++ = SPVertex{c.x, c.y, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0u, c.u, c.v, c.u, c.v};
    // Each star owns four consecutive vertices: baseIndex 8 and i = 2 give b = 16 and the indices
    // 16 17 18 16 18 19.
    const uint16_t b = static_cast<uint16_t>(baseIndex + 4 * i);
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) *indices++ = static_cast<uint16_t>(b + k);
  }
}
