// The text layout: the quads a text becomes in a game object's geometry,
// compared byte by byte with the vertices and indices they must be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/interface/PFontManager.h"
#include "tests/engine/interface/FontTestSupport.h"

namespace {

using fonttest::Fnt;

// Only position and texture coordinates vary. Every other field holds the constant the layout is
// expected to write, so the byte comparison checks those fields too.
SPVertex Corner(float x, float y, float u, float v) {
  return SPVertex{x, y, 0, 0, 0, -1, 0xFFFFFFFFu, 0, u, v, 0, 0};
}

// The four vertices of one glyph quad, in the layout's corner order.
void AppendQuad(std::vector<SPVertex>& out, float x, float y, float a, float h, float l, float t, float r,
                float b) {
  // a is the advance width, h the cell height, and l, t, r, b the texture rectangle; corners run
  // top-left, top-right, bottom-right, bottom-left.
  out.push_back(Corner(x, y, l, t));
  out.push_back(Corner(x + a, y, r, t));
  out.push_back(Corner(x + a, y + h, r, b));
  out.push_back(Corner(x, y + h, l, b));
}

// Sizes are asserted first so that a mismatch stops before indexing past the shorter list. memcmp
// then catches a difference in any field, not only the ones printed.
void ExpectSameBytes(const std::vector<SPVertex>& actual, const std::vector<SPVertex>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(SPVertex)), 0)
        << "vertex " << i << ": (" << actual[i].x << ", " << actual[i].y << ") uv (" << actual[i].u << ", "
        << actual[i].v << ")";
}

class LayoutText : public fonttest::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // Page 128 x 64, cells 8 x 16: A (ink 4), B (ink 6), space (ink 2), and
    // the Windows-1251 letters А (192) and я (255).
    WriteList("f\n");
    // Each glyph advances by its ink plus 2 (A 6, B 8, space 4, byte 192 5, byte 255 7) and takes
    // the next 8-pixel cell in list order. So 192 sits in cell 3 at u 24/128 and 255 in cell 4,
    // whatever their byte values. Each quad's texture width equals its advance.
    WriteFont("f", Fnt(128, 64, 8, 16, {"A\t4", "B\t6", "space\t2", "\xC0\t3", "\xFF\t5"}));
    WritePage("f", 128, 64);
    fonts_->Load();
    font_ = Font("f");
    ASSERT_NE(font_, nullptr);
    // A fresh object for each test, released in TearDown before the base fixture's teardown.
    object_ = new CPGameObject("text");
  }
  void TearDown() override {
    object_ = nullptr;
    FontTest::TearDown();
  }

  SPFont* font_ = nullptr;
  CPSmartPtr<CPGameObject> object_;
};

TEST_F(LayoutText, EachByteBecomesAQuadAndThePenMovesByItsAdvance) {
  CPSmartPtr<CPGameObject> result = fonts_->LayoutText(object_, 10.5f, 20.25f, "f", "AB A");

  EXPECT_EQ(result, object_);
  std::vector<SPVertex> expected;
  // The cell height of 16 over the 64-pixel page gives a v of 0.25 at each quad's bottom.
  const float h = 16, v = 16.0f / 64;
  // The pen starts at 10.5 and moves by 6, 8 and 4 to 16.5, 24.5 and 28.5. The fractional start is
  // kept, and y never changes along the line.
  AppendQuad(expected, 10.5f, 20.25f, 6, h, 0, 0, 6.0f / 128, v);                          // A
  AppendQuad(expected, 16.5f, 20.25f, 8, h, 8.0f / 128, 0, 8.0f / 128 + 8.0f / 128, v);    // B
  AppendQuad(expected, 24.5f, 20.25f, 4, h, 16.0f / 128, 0, 16.0f / 128 + 4.0f / 128, v);  // space
  AppendQuad(expected, 28.5f, 20.25f, 6, h, 0, 0, 6.0f / 128, v);                          // A
  ExpectSameBytes(object_->modelVertices, expected);
  // Each quad gives two triangles, 0 1 2 and 0 2 3, offset by four for each quad.
  EXPECT_EQ(object_->indices, (std::vector<uint16_t>{0, 1, 2,  0, 2,  3,  4,  5,  6,  4,  6,  7,
                                                     8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15}));
  // With no transform placed, the world vertices equal the model ones.
  ExpectSameBytes(object_->worldVertices, expected);
  EXPECT_EQ(object_->GetMaterial(), font_->material);
}

TEST_F(LayoutText, BytesAbove127IndexTheTableDirectly) {
  // The bytes are read as unsigned, so 192 and 255 select their table entries rather than going
  // negative.
  fonts_->LayoutText(object_, 0, 0, "f", "\xC0\xFF");
  std::vector<SPVertex> expected;
  AppendQuad(expected, 0, 0, 5, 16, 24.0f / 128, 0, 24.0f / 128 + 5.0f / 128, 0.25f);
  AppendQuad(expected, 5, 0, 7, 16, 32.0f / 128, 0, 32.0f / 128 + 7.0f / 128, 0.25f);
  ExpectSameBytes(object_->modelVertices, expected);
}

// Line feeds, tabs and bytes without a glyph line are laid out like any
// other byte: with empty entries they give quads of no width that leave the
// pen where it is.
TEST_F(LayoutText, BytesWithoutAGlyphGiveQuadsOfNoWidth) {
  // The length argument keeps the embedded NUL and the B after it in the string.
  fonts_->LayoutText(object_, 3, 4, "f", std::string("A\n\t\0B", 5));
  std::vector<SPVertex> expected;
  AppendQuad(expected, 3, 4, 6, 16, 0, 0, 6.0f / 128, 0.25f);
  // The three empty bytes all sit at x 9, where A's advance of 6 from 3 left the pen, with zero
  // size and a zero texture rectangle.
  for (int i = 0; i < 3; ++i) AppendQuad(expected, 9, 4, 0, 16, 0, 0, 0, 0);
  AppendQuad(expected, 9, 4, 8, 16, 8.0f / 128, 0, 16.0f / 128, 0.25f);
  ExpectSameBytes(object_->modelVertices, expected);
  // Five bytes give 30 indices, the empty quads included.
  EXPECT_EQ(object_->indices.size(), 30u);
}

TEST_F(LayoutText, ANewTextReplacesTheOldGeometryWhole) {
  fonts_->LayoutText(object_, 0, 0, "f", "ABABAB");
  ASSERT_EQ(object_->modelVertices.size(), 24u);
  // Six quads before and one after: the lists are cleared rather than appended to, and the indices
  // restart at 0.
  fonts_->LayoutText(object_, 1, 2, "f", "B");
  std::vector<SPVertex> expected;
  AppendQuad(expected, 1, 2, 8, 16, 8.0f / 128, 0, 16.0f / 128, 0.25f);
  ExpectSameBytes(object_->modelVertices, expected);
  ExpectSameBytes(object_->worldVertices, expected);
  EXPECT_EQ(object_->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(LayoutText, AnEmptyTextLeavesEmptyListsAndTheFontsMaterial) {
  fonts_->LayoutText(object_, 0, 0, "f", "AB");
  // Cleared so that the check below proves an empty text still assigns the font's material.
  object_->SetMaterial(nullptr);
  fonts_->LayoutText(object_, 0, 0, "f", "");
  EXPECT_TRUE(object_->modelVertices.empty());
  EXPECT_TRUE(object_->worldVertices.empty());
  EXPECT_TRUE(object_->indices.empty());
  EXPECT_EQ(object_->GetMaterial(), font_->material);
}

TEST_F(LayoutText, AnUnknownFontLeavesEmptyListsAndTheMaterialAsItWas) {
  fonts_->LayoutText(object_, 0, 0, "f", "AB");
  testing::internal::CaptureStderr();
  // The failed lookup empties the geometry but skips the material, which keeps the font's material
  // from the call above.
  fonts_->LayoutText(object_, 0, 0, "nope", "AB");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("There is no font \"nope\""), std::string::npos);
  EXPECT_TRUE(object_->modelVertices.empty());
  EXPECT_TRUE(object_->worldVertices.empty());
  EXPECT_TRUE(object_->indices.empty());
  EXPECT_EQ(object_->GetMaterial(), font_->material);
  // The name keeps an empty entry and is reported only once.
  const CPSmartPtr<SPFont>* entry = fonts_->GetFonts().Find("nope");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(*entry);
  testing::internal::CaptureStderr();
  fonts_->LayoutText(object_, 0, 0, "nope", "AB");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fonts_->GetFont("nope"), nullptr);
  EXPECT_EQ(fonts_->GetFont("f"), font_);
}

TEST_F(LayoutText, AnEmptyObjectIsLeftAlone) {
  // A null object gives back a null result.
  EXPECT_FALSE(fonts_->LayoutText(nullptr, 0, 0, "f", "AB"));
}

TEST_F(LayoutText, NBytesGiveFourNVerticesAndSixNIndices) {
  const std::string text(1000, 'B');
  fonts_->LayoutText(object_, 0, 0, "f", text);
  ASSERT_EQ(object_->modelVertices.size(), 4000u);
  ASSERT_EQ(object_->indices.size(), 6000u);
  // Quad 999 starts at 999 times B's advance of 8, and its first vertex is 4 x 999 = 3996. Its six
  // indices run from 3996 to 3999.
  EXPECT_EQ(object_->modelVertices[3996].x, 999 * 8.0f);
  EXPECT_EQ(object_->indices[5994], 3996);
  EXPECT_EQ(object_->indices[5999], 3999);
}

// 16-bit indices reach 16384 quads; a longer text is cut there (and the log
// says so) rather than numbering its quads around.
TEST_F(LayoutText, ATextBeyondSixteenBitIndicesIsCutAtTheLastQuadThatFits) {
  // 16384 quads need 65536 vertices, whose last number, 65535, is the largest a 16-bit index
  // holds.
  fonts_->LayoutText(object_, 0, 0, "f", std::string(16384, 'A'));
  ASSERT_EQ(object_->modelVertices.size(), 65536u);
  EXPECT_EQ(object_->indices.back(), 65535);

  testing::internal::CaptureStderr();
  fonts_->LayoutText(object_, 0, 0, "f", std::string(16385, 'A'));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("16385 bytes is cut to its first 16384"),
            std::string::npos);
  ASSERT_EQ(object_->modelVertices.size(), 65536u);
  ASSERT_EQ(object_->indices.size(), 6u * 16384);
  // The last quad kept, number 16383, starts its indices at 4 x 16383 = 65532.
  EXPECT_EQ(object_->indices[6 * 16383], 65532);
  EXPECT_EQ(object_->indices.back(), 65535);
}

TEST_F(LayoutText, TheGeometryIsWrittenThroughTheObjectsTransform) {
  fonts_->LayoutText(object_, 2, 3, "f", "A");
  gfx::D3DXMATRIX local;
  gfx::D3DXMatrixTranslation(&local, 100, 200, 0);
  // Place sets the transform that WriteGeometry applies to the positions.
  object_->Place(local);
  ASSERT_EQ(object_->GetVertexCount(), 4);
  ASSERT_EQ(object_->GetIndexCount(), 6);
  SPVertex out[4];
  uint16_t indices[6];
  // The third argument is added to every written index, so 3 becomes 43.
  object_->WriteGeometry(out, indices, 40);
  // 2 from the layout plus 100 from the translation; below, out[2].y is 3 + 16 + 200, and u is
  // left as the layout set it.
  EXPECT_EQ(out[0].x, 102);
  EXPECT_EQ(out[2].y, 219);
  EXPECT_EQ(out[2].u, 6.0f / 128);
  EXPECT_EQ(indices[5], 43);
}

}  // namespace
