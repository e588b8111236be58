// The star field: where Create puts the stars (in the order of the random
// draws), how Scroll drifts them and brings back the ones that left, the
// squares it writes, bad counts, and a field drawn through the renderer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/render/PRenderBlock.h"
#include "game/PStarField.h"
#include "platform/win/Random.h"
#include "tests/game/LevelDrawFixture.h"

namespace {

using gfx::D3DCOLOR;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A value of the generator as the field scales it.
float R(int value) {
  return static_cast<float>(value) * 0.00003051851f;
}

struct ExpectedStar {
  float x, y, speed;
  int frame;
};

// A compiler may fuse the multiply and add of an expected value it works
// out while compiling (clang does from -O1), and not the field's, whose
// draws it cannot know: near zero the two differ by far more than a few
// units in the last place, though by less than a millionth of the extent.
// A tolerance of 1e-5 still sees a draw taken out of turn or the scale off
// by one part in 30000 (0.00003051851 against 1/32768).
constexpr float kDrawTolerance = 1e-5f;

void ExpectStar(const CPStarField& field, size_t i, const ExpectedStar& e) {
  SCOPED_TRACE(i);
  const CPStarField::SPStar& star = field.GetStars().at(i);
  EXPECT_NEAR(star.x, e.x, kDrawTolerance);
  EXPECT_NEAR(star.y, e.y, kDrawTolerance);
  EXPECT_NEAR(star.speed, e.speed, kDrawTolerance);
  EXPECT_EQ(field.GetFrames().at(i), e.frame);
}

// Values of the generator after srand(1): 41 18467 6334 26500 19169 | 15724
// 11478 29358 26962 24464 | 5705 28145 23281 16827 9961 | 491 2995 11942 4827
// 5436 | 32391 14604 3902 153 292 12382 | 17421 ...
TEST(StarField, CreateDrawsYXSpeedAndSpriteForEachStarInTurn) {
  win::srand(1);
  CPSmartPtr<CPStarField> field = new CPStarField();
  field->Create(-7.8f, 7.8f, -9.0f, 9.0f, 6);
  ASSERT_EQ(field->GetStars().size(), 6u);
  const float w = 15.6f, h = 18.0f;
  const ExpectedStar expected[] = {
      // The fifth draw (0.585) is above 0.1: no sixth.
      {-7.8f + R(18467) * w, -9.0f + R(41) * h, 0.1f + 0.4f * R(6334), 9},
      {-7.8f + R(11478) * w, -9.0f + R(15724) * h, 0.1f + 0.4f * R(29358), 9},
      {-7.8f + R(28145) * w, -9.0f + R(5705) * h, 0.1f + 0.4f * R(23281), 6},
      {-7.8f + R(2995) * w, -9.0f + R(491) * h, 0.1f + 0.4f * R(11942), 1},
      // 153 gives cell 0; 292 is below 0.1, so 12382 moves it on by 1.
      {-7.8f + R(14604) * w, -9.0f + R(32391) * h, 0.1f + 0.4f * R(3902), 1},
      {-7.8f + R(18716) * w, -9.0f + R(17421) * h, 0.1f + 0.4f * R(19718), 7},
  };
  for (size_t i = 0; i < 6; ++i) ExpectStar(*field, i, expected[i]);
  EXPECT_EQ(field->GetHalfSize(), 0.1f);
  EXPECT_EQ(field->name, "Stars");
  EXPECT_EQ(field->GetDescription(), "CPRenderObject - Stars");
}

TEST(StarField, TheLevelsFieldHoldsItsStarsInsideTheExtentWithSpritesOfTheSheet) {
  win::srand(1234);
  CPSmartPtr<CPStarField> field = new CPStarField();
  field->Create(-7.8f, 7.8f, -9.0f, 9.0f, 300);
  EXPECT_EQ(field->GetVertexCount(), 1200);
  EXPECT_EQ(field->GetIndexCount(), 1800);
  EXPECT_EQ(field->GetXMin(), -7.8f);
  EXPECT_EQ(field->GetXMax(), 7.8f);
  EXPECT_EQ(field->GetYMin(), -9.0f);
  EXPECT_EQ(field->GetYMax(), 9.0f);
  int rare = 0;
  for (size_t i = 0; i < field->GetStars().size(); ++i) {
    const auto& star = field->GetStars()[i];
    EXPECT_GE(star.x, -7.8f);
    EXPECT_LE(star.x, 7.8f);
    EXPECT_GE(star.y, -9.0f);
    EXPECT_LE(star.y, 9.0f);
    EXPECT_GE(star.speed, 0.1f);
    EXPECT_LE(star.speed, 0.5f);
    EXPECT_GE(field->GetFrames()[i], 0);
    EXPECT_LE(field->GetFrames()[i], 15);
    if (field->GetFrames()[i] >= 12) ++rare;
  }
  // About one star in 10 x 4 x 4 reaches the rare cells 12 to 15.
  EXPECT_LT(rare, 30);
}

struct CellCase {
  int frame;
  CPStarField::SPCell cell;
};

TEST(StarField, SpriteCellsCutTheSheetFourByFourRowByRow) {
  CPSmartPtr<CPStarField> field = new CPStarField();
  const CellCase cases[] = {{0, {0.0f, 0.0f, 0.25f, 0.25f}}, {1, {0.25f, 0.0f, 0.5f, 0.25f}},
                            {3, {0.75f, 0.0f, 1.0f, 0.25f}}, {4, {0.0f, 0.25f, 0.25f, 0.5f}},
                            {6, {0.5f, 0.25f, 0.75f, 0.5f}}, {15, {0.75f, 0.75f, 1.0f, 1.0f}}};
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.frame);
    const CPStarField::SPCell& cell = field->GetCell(c.frame);
    EXPECT_EQ(cell.uMin, c.cell.uMin);
    EXPECT_EQ(cell.vMin, c.cell.vMin);
    EXPECT_EQ(cell.uMax, c.cell.uMax);
    EXPECT_EQ(cell.vMax, c.cell.vMax);
  }
}

class StarFieldScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    field_->Create(-7.8f, 7.8f, -9.0f, 9.0f, 3);
    field_->SetStar(0, {1.0f, 8.95f, 0.5f});
    field_->SetStar(1, {-2.0f, 0.0f, 0.25f});
    field_->SetStar(2, {3.0f, 8.99f, 0.1f});
  }
  CPSmartPtr<CPStarField> field_ = new CPStarField();
};

TEST_F(StarFieldScroll, StarsDriftByTheirShareOfTheStepAndTheScrollIsKept) {
  field_->Scroll(-0.04f, -12.5f);
  EXPECT_FLOAT_EQ(field_->GetStars()[0].y, 8.97f);
  EXPECT_FLOAT_EQ(field_->GetStars()[1].y, 0.01f);
  EXPECT_FLOAT_EQ(field_->GetStars()[2].y, 8.994f);
  EXPECT_EQ(field_->GetStars()[0].x, 1.0f);
  EXPECT_EQ(field_->GetScroll(), -12.5f);
}

TEST_F(StarFieldScroll, AStepOfZeroLeavesEveryStarWhereItIs) {
  const std::vector<CPStarField::SPStar> before = field_->GetStars();
  const std::vector<int32_t> frames = field_->GetFrames();
  for (int i = 0; i < 10; ++i) field_->Scroll(0.0f, -100.0f);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(field_->GetStars()[i].x, before[i].x);
    EXPECT_EQ(field_->GetStars()[i].y, before[i].y);
    EXPECT_EQ(field_->GetStars()[i].speed, before[i].speed);
  }
  EXPECT_EQ(field_->GetFrames(), frames);
  EXPECT_EQ(field_->GetScroll(), -100.0f);
}

TEST_F(StarFieldScroll, AStarPastTheTopIsRebornUpToOneUnitBelowTheBottom) {
  // 8.95 + 0.2 x 0.5 passes 9.0; 8.99 + 0.2 x 0.1 = 9.01 too; the middle
  // star only moves, drawing nothing.
  win::srand(1);
  field_->Scroll(-0.2f, 0.0f);
  ExpectStar(*field_, 0, {-7.8f + R(18467) * 15.6f, -9.0f - R(41), 0.1f + 0.4f * R(6334), 9});
  EXPECT_FLOAT_EQ(field_->GetStars()[1].y, 0.05f);
  ExpectStar(*field_, 2, {-7.8f + R(11478) * 15.6f, -9.0f - R(15724), 0.1f + 0.4f * R(29358), 9});
  EXPECT_GT(field_->GetStars()[0].y, -10.0f);
  EXPECT_LT(field_->GetStars()[0].y, -9.0f);
}

TEST_F(StarFieldScroll, OverManyFramesNoStarLeavesTheBandAroundTheExtent) {
  win::srand(99);
  for (int frame = 0; frame < 2000; ++frame) {
    field_->Scroll(-0.05f, -0.05f * frame);
    for (const auto& star : field_->GetStars()) {
      ASSERT_GE(star.y, -10.0f);
      ASSERT_LE(star.y, 9.0f);
      ASSERT_GE(star.x, -7.8f);
      ASSERT_LE(star.x, 7.8f);
    }
  }
}

TEST(StarField, EachStarIsASquareOfTwoTrianglesAtItsPositionPlusTheScroll) {
  CPSmartPtr<CPStarField> field = new CPStarField();
  field->Create(-7.8f, 7.8f, -9.0f, 9.0f, 2);
  field->SetStar(0, {1.0f, 2.0f, 0.3f});
  field->SetStar(1, {-3.0f, 8.5f, 0.2f});
  field->SetStar(2, {5.0f, 5.0f, 0.2f});  // past the end: nothing
  field->Scroll(0.0f, -40.0f);

  std::vector<SPVertex> vertices(8);
  std::vector<uint16_t> indices(12);
  field->WriteGeometry(vertices.data(), indices.data(), 100);

  EXPECT_EQ(indices, (std::vector<uint16_t>{100, 101, 102, 100, 102, 103, 104, 105, 106, 104, 106, 107}));
  const struct { float x, y; } centres[] = {{1.0f, -38.0f}, {-3.0f, -31.5f}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CPStarField::SPCell& c = field->GetCell(field->GetFrames()[i]);
    const SPVertex* v = &vertices[4 * i];
    const float s = 0.1f, x = centres[i].x, y = centres[i].y;
    const float expected[4][4] = {{x - s, y - s, c.uMin, c.vMin},
                                  {x + s, y - s, c.uMax, c.vMin},
                                  {x + s, y + s, c.uMax, c.vMax},
                                  {x - s, y + s, c.uMin, c.vMax}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(v[k].x, expected[k][0]);
      EXPECT_FLOAT_EQ(v[k].y, expected[k][1]);
      EXPECT_EQ(v[k].z, 0.0f);
      EXPECT_EQ(v[k].u, expected[k][2]);
      EXPECT_EQ(v[k].v, expected[k][3]);
      EXPECT_EQ(v[k].diffuse, 0xFFFFFFFFu);
    }
  }
}

TEST(StarField, AFieldOfNoStarsHasNoGeometryAndBadCountsAreReported) {
  CPSmartPtr<CPStarField> field = new CPStarField();
  EXPECT_EQ(field->GetVertexCount(), 0);  // before Create
  testing::internal::CaptureStderr();
  field->Create(-1, 1, -1, 1, 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
  EXPECT_EQ(field->GetVertexCount(), 0);
  EXPECT_EQ(field->GetIndexCount(), 0);
  field->Scroll(-1.0f, 0.0f);
  field->WriteGeometry(nullptr, nullptr, 0);

  testing::internal::CaptureStderr();
  field->Create(-1, 1, -1, 1, -5);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("-5 stars"));
  EXPECT_EQ(field->GetVertexCount(), 0);

  // Past what 16-bit indices reach in one batch.
  testing::internal::CaptureStderr();
  field->Create(-1, 1, -1, 1, INT_MAX);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("keeps 16384"));
  EXPECT_EQ(field->GetVertexCount(), 65536);
  std::vector<SPVertex> vertices(65536);
  std::vector<uint16_t> indices(6 * 16384);
  field->WriteGeometry(vertices.data(), indices.data(), 0);
  EXPECT_EQ(indices.back(), 65535);

  // A field recreated smaller forgets the stars it had.
  field->Create(-1, 1, -1, 1, 3);
  EXPECT_EQ(field->GetStars().size(), 3u);
  EXPECT_EQ(field->GetFrames().size(), 3u);
}

// ---- drawn ----------------------------------------------------------------------

class StarFieldDrawn : public leveltest::LevelDrawTest {};

TEST_F(StarFieldDrawn, TakesTheStarsMaterialOnLayer9FromTheDemoData) {
  CPSmartPtr<CPStarField> field = new CPStarField();
  testing::internal::CaptureStderr();
  field->Create(-7.8f, 7.8f, -9.0f, 9.0f, 300);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
  CPSmartPtr<CPMaterial> material = field->GetMaterial();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->GetLayer(), 9);
  EXPECT_EQ(material->GetEffect()->GetName(), "stars.fx");
  EXPECT_NE(material->GetEffect()->GetD3DXEffect(), nullptr);
  ASSERT_EQ(material->GetTextureBlock()->GetCount(), 1);
  EXPECT_EQ(material->GetTextureBlock()->GetTexture(0)->GetName(), "star_small_.tga");
  EXPECT_NE(material->GetTextureBlock()->GetTexture(0)->GetD3DTexture(), nullptr);
  // A second field shares it.
  CPSmartPtr<CPStarField> other = new CPStarField();
  other->Create(-1, 1, -1, 1, 1);
  EXPECT_EQ(other->GetMaterial(), material);
}

TEST_F(StarFieldDrawn, StarsShowTheirSpriteCellsAtTheirPlaceInTheScrolledView) {
  // A sheet whose sixteen cells are solid colours: red, green, blue, ...
  const D3DCOLOR colours[16] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
                                0xFFFFFFFF, 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF800080,
                                0xFF008080, 0xFF808080, 0xFFFF8000, 0xFF0080FF};
  WriteData("Data/Textures/star_small_.tga",
            leveltest::PatternTga(32, 32, [&](int x, int y) { return colours[(y / 8) * 4 + x / 8]; }));

  const float scroll = -30.0f;
  render_->AddToLayer(CPStarField::kMaterialLayer, leveltest::LevelCamera(scroll));
  CPSmartPtr<CPStarField> field = new CPStarField();
  win::srand(1);
  field->Create(-7.8f, 7.8f, -9.0f, 9.0f, 3);
  field->SetStar(0, {0.0f, 0.0f, 0.2f});
  field->SetStar(1, {3.0f, 5.0f, 0.2f});
  field->SetStar(2, {-5.0f, -6.0f, 0.2f});
  field->Scroll(0.0f, scroll);
  // Frames of the draws after srand(1): 9, 9 and 6.
  ASSERT_EQ(field->GetFrames()[0], 9);
  ASSERT_EQ(field->GetFrames()[2], 6);

  // The renderer writes its frame block from its second frame on.
  for (int i = 0; i < 2; ++i) {
    render_->GetRenderBlock()->AddObject(field);
    Frame();
  }
  EXPECT_EQ(render_->GetDrawCalls(), 1);  // the whole field is one batch
  EXPECT_EQ(render_->GetIndicesDrawn(), 18);
  const struct {
    float x, y;
    D3DCOLOR colour;
  } seen[] = {{0.0f, 0.0f, colours[9]}, {3.0f, 5.0f, colours[9]}, {-5.0f, -6.0f, colours[6]}};
  for (const auto& s : seen) {
    SCOPED_TRACE(s.x);
    EXPECT_EQ(Pixel(ScreenX(s.x), ScreenY(s.y + scroll, scroll)), s.colour);
    // 0.2 units wide: six pixels; ten pixels off is the empty sky.
    EXPECT_EQ(Pixel(ScreenX(s.x) + 10, ScreenY(s.y + scroll, scroll)), leveltest::kBlack);
    EXPECT_EQ(Pixel(ScreenX(s.x), ScreenY(s.y + scroll, scroll) - 10), leveltest::kBlack);
  }
}

}  // namespace
