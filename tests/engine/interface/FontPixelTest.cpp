// A laid-out text drawn for real: the text object's geometry through the
// font's material on the offscreen device, its pixels read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/interface/PFontManager.h"
#include "tests/engine/interface/FontTestSupport.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using namespace gfx;
using fonttest::Fnt;

class FontPixels : public fonttest::FontTest {};

TEST_F(FontPixels, ALaidOutTextDrawsItsGlyphCellsInPlace) {
  // A 64 x 64 page of 4 x 6 cells: A's cell is red, B's green, C's clear.
  constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kClear = 0x00FFFFFF, kGrey = 0xFF808080;
  WriteData("Data/Textures/cells.tga", rendertest::PatternTga(64, 64, [&](int x, int y) {
              if (y >= 6) return kClear;
              return x < 4 ? kRed : x < 8 ? kGreen : kClear;
            }));
  WriteList("cells\n");
  WriteFont("cells", Fnt(64, 64, 4, 6, {"A\t2", "B\t2", "C\t2"}));
  fonts_->Load();

  // "ABC" from (1, 1), four screen pixels to a layout unit: quads of 16 x 24
  // pixels from (4, 4).
  CPSmartPtr<CPGameObject> text(new CPGameObject("text"));
  fonts_->LayoutText(text, 1, 1, "cells", "ABC");
  D3DXMATRIX scale, depth, local;
  D3DXMatrixScaling(&scale, 4, 4, 1);
  D3DXMatrixTranslation(&depth, 0, 0, 0.5f);
  D3DXMatrixMultiply(&local, &scale, &depth);
  text->Place(local);
  std::vector<SPVertex> vertices(static_cast<size_t>(text->GetVertexCount()));
  std::vector<uint16_t> indices(static_cast<size_t>(text->GetIndexCount()));
  text->WriteGeometry(vertices.data(), indices.data(), 0);

  D3DXMATRIX identity, view;
  D3DXMatrixIdentity(&identity);
  D3DXMatrixOrthoOffCenterLH(&view, 0, kSize, kSize, 0, 0, 1);
  device_->SetTransform(D3DTS_WORLD, &identity);
  device_->SetTransform(D3DTS_VIEW, &view);
  device_->SetTransform(D3DTS_PROJECTION, &identity);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.0f, 0);
  device_->BeginScene();
  CPMaterial* material = text->GetMaterial().Get();
  ASSERT_NE(material, nullptr);
  ID3DXEffect* effect = material->GetEffect()->GetD3DXEffect();
  ASSERT_NE(effect, nullptr);
  material->GetEffect()->SetTextures(material->GetTextureBlock());
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  for (UINT p = 0; p < passes; ++p) {
    ASSERT_EQ(effect->BeginPass(p), D3D_OK);
    device_->SetFVF(SPVertex::kFormat);
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                              static_cast<UINT>(indices.size() / 3), indices.data(),
                                              D3DFMT_INDEX16, vertices.data(), sizeof(SPVertex)),
              D3D_OK);
    effect->EndPass();
  }
  effect->End();
  device_->EndScene();

  const std::vector<D3DCOLOR> pixels = ReadPixels();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSize + x)]; };
  EXPECT_EQ(at(12, 16), kRed);    // A
  EXPECT_EQ(at(5, 5), kRed);      // A's top-left corner
  EXPECT_EQ(at(18, 26), kRed);    // A's bottom-right corner
  EXPECT_EQ(at(28, 16), kGreen);  // B, one advance further
  EXPECT_EQ(at(44, 16), kGrey);   // C: its clear cell lets the background through
  EXPECT_EQ(at(2, 16), kGrey);    // left of the text
  EXPECT_EQ(at(12, 30), kGrey);   // below the line
  EXPECT_EQ(at(58, 16), kGrey);   // past the end
}

}  // namespace
