// The renderer's screen blurs that the racing game switches: the motion
// blur's switch, strength and alpha, and the radial-blur grid whose
// directions point away from a centre that follows the race camera's set.
#include <cmath>

#include "engine/config/PConfig.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"

void CPRender::SetMotionBlur(float strength) {
  m_nMotionBlur = strength != 0.0f ? 1 : 0;
  m_fMotionBlur = strength != 0.0f ? strength : 0.0f;
}

void CPRender::SetBlurCentre(float v) {
  if (cfg::blur == 0) return;
  const float width = static_cast<float>(cfg::screenWidth);
  const float height = static_cast<float>(cfg::screenHeight);
  SPBlurGrid& grid = m_BlurGrid;
  grid.columns = SPBlurGrid::kColumns;
  grid.rows = SPBlurGrid::kRows;
  const size_t count = static_cast<size_t>((grid.columns + 1) * (grid.rows + 1));
  grid.points.resize(count);
  grid.directions.resize(count);
  const gfx::D3DXVECTOR2 centre(width * 0.5f, (v + 1.0f) * height * 0.5f);
  for (int32_t row = 0; row <= grid.rows; ++row) {
    for (int32_t column = 0; column <= grid.columns; ++column) {
      const size_t i = static_cast<size_t>(row * (grid.columns + 1) + column);
      // The grid spans the screen as it is now: a changed resolution lays it
      // out again with the next centre.
      grid.points[i] = gfx::D3DXVECTOR2(width * static_cast<float>(column) / static_cast<float>(grid.columns),
                                        height * static_cast<float>(row) / static_cast<float>(grid.rows));
      const gfx::D3DXVECTOR2 away = grid.points[i] - centre;
      const float length = std::sqrt(away.x * away.x + away.y * away.y);
      grid.directions[i] = length > 0.0f ? away * (1.0f / length) : gfx::D3DXVECTOR2(0.0f, 0.0f);
    }
  }
}
