// CPStarField: the field of small star sprites behind a level. Every star
// keeps a position relative to the view and a speed of its own, drifts
// towards +y as the view scrolls towards -y, and is reborn just above the
// field's lower edge once it has passed the upper one. All stars form one
// object with one material, so the whole field is drawn as one batch.
//
// The owner queues the field in the renderer's frame block every frame
// (CPRenderBlock::AddObject); it never enters the scene.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/PGameObject.h"

class CPStarField : public CPGameObject {
 public:
  // The sprite texture is cut into kFrameCount cells, kGridSize by kGridSize.
  static constexpr int kFrameCount = 16;
  static constexpr int kGridSize = 4;
  // Four vertices per star with 16-bit indices: more stars than this cannot
  // be addressed by one batch.
  static constexpr int kMaxStars = 65536 / 4;
  static constexpr int32_t kMaterialLayer = 9;
  static constexpr const char* kEffect = "stars.fx";
  static constexpr const char* kTexture = "star_small_.tga";

  struct SPStar {
    float x, y;   // relative to the view
    float speed;  // share of the scroll step the star moves by
  };
  // Texture rectangle of one sprite cell.
  struct SPCell {
    float uMin, vMin, uMax, vMax;
  };

  // Named "Stars", empty until Create.
  CPStarField();
  ~CPStarField() override;

  int GetVertexCount() const override { return 4 * static_cast<int>(m_Stars.size()); }
  int GetIndexCount() const override { return 6 * static_cast<int>(m_Stars.size()); }
  // Each star as a square of side 2 * half-size in the plane z = 0 at
  // (x, y + scroll), corners (-,-) (+,-) (+,+) (-,+) with the cell's
  // (uMin,vMin) (uMax,vMin) (uMax,vMax) (uMin,vMax), opaque white, normal
  // +z; triangles (b, b+1, b+2) and (b, b+2, b+3) with b = baseIndex + 4i.
  void WriteGeometry(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) override;

  // Stores the extent (relative to the view), takes the stars' material
  // from the material cache (when there is one) and places `count` stars at
  // random inside the extent. A negative count gives no stars; more than
  // kMaxStars are cut to kMaxStars. Both are reported.
  void Create(float xMin, float xMax, float yMin, float yMax, int count);
  // Stores the scroll position and moves every star by -step * its speed;
  // a star past the upper edge is reborn at a random place up to one unit
  // below the lower edge with a new speed and sprite.
  void Scroll(float step, float scroll);

  const std::vector<SPStar>& GetStars() const { return m_Stars; }
  // Puts one star of the field elsewhere (nothing for an index past the end).
  void SetStar(size_t index, const SPStar& star) {
    if (index < m_Stars.size()) m_Stars[index] = star;
  }
  const std::vector<int32_t>& GetFrames() const { return m_Frames; }
  const SPCell& GetCell(int frame) const { return m_Cells[frame]; }
  float GetHalfSize() const { return m_fHalfSize; }
  float GetScroll() const { return m_fScroll; }
  float GetXMin() const { return m_fXMin; }
  float GetXMax() const { return m_fXMax; }
  float GetYMin() const { return m_fYMin; }
  float GetYMax() const { return m_fYMax; }

 private:
  // A new position across the whole width, speed and sprite for the star,
  // its y drawn first by the caller.
  void PlaceStar(size_t index);

  std::vector<SPStar> m_Stars;
  std::vector<int32_t> m_Frames;
  SPCell m_Cells[kFrameCount] = {};
  float m_fHalfSize = 0.1f;
  float m_fScroll = 0.0f;
  float m_fXMin = 0.0f, m_fXMax = 0.0f, m_fYMin = 0.0f, m_fYMax = 0.0f;
};
