// The level's branch tree: how Build sorts and merges a node's objects, how
// Split divides them, what Draw queues for the camera, how UpdateRange
// brings parts of the level into the scene and hands out bonuses to the
// script "player", the segment test, odd input, and a frame drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/kernel/PKernel.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PRenderBlock.h"
#include "engine/script/PScriptManager.h"
#include "game/PLevelBranch.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/game/LevelDrawFixture.h"

namespace {

using gfx::D3DCOLOR;
using gfx::D3DXVECTOR3;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Objects = CPLevelBranch::ObjectList;
using Texts = std::vector<std::string>;

// ARGB colours that Pixel results are compared against.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// A square of side 2 x half in the plane z = 0 around (x, y) (relative to
// its parent, once it has one): four
// vertices, two triangles and one collision box. `extraIndices` degenerate
// indices and `extraVertices` unused vertices make it weigh more.
CPSmartPtr<CPGameObject> Square(const std::string& name, float x, float y, float half = 0.5f,
                                CPSmartPtr<CPMaterial> material = nullptr, int extraVertices = 0,
                                int extraIndices = 0) {
  // The object gets 4 + extraVertices vertices and 6 + extraIndices indices, which is what the
  // tests' vertex and index totals count.
  CPSmartPtr<CPGameObject> object = new CPGameObject(name);
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (const auto& c : corners)
    object->modelVertices.push_back(SPVertex{c[0], c[1], 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0});
  // The extra vertices copy the first corner, so they add weight without changing the shape.
  object->modelVertices.resize(object->modelVertices.size() + static_cast<size_t>(extraVertices),
                               object->modelVertices.front());
  object->indices = {0, 1, 2, 0, 2, 3};
  // The extra zero indices make degenerate triangles, which draw nothing but raise the index
  // total.
  object->indices.resize(object->indices.size() + static_cast<size_t>(extraIndices), 0);
  object->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(half, half, 0.5f)));
  object->SetMaterial(material);
  gfx::D3DXMATRIX at;
  gfx::D3DXMatrixTranslation(&at, x, y, 0);
  object->Place(at);
  return object;
}

// Clears staticGeometry, so Build puts the object and its descendants among the dynamic ones and
// never merges them.
CPSmartPtr<CPGameObject> Dynamic(CPSmartPtr<CPGameObject> object) {
  object->staticGeometry = false;
  return object;
}

// Leaves as {names}, inner nodes as (left right).
std::string Describe(const CPLevelBranch& node) {
  // `text.size() > 1` tells whether a name already follows the opening brace, so that names are
  // separated by single spaces.
  if (node.IsLeaf()) {
    std::string text = "{";
    for (const auto& object : node.GetObjects()) text += (text.size() > 1 ? " " : "") + object->name;
    return text + "}";
  }
  return "(" + Describe(*node.GetLeft()) + " " + Describe(*node.GetRight()) + ")";
}

Texts Names(const Objects& objects) {
  Texts names;
  // A null entry that was kept would show up as "null".
  for (const auto& object : objects) names.push_back(object ? object->name : "null");
  return names;
}

class LevelBranch : public leveltest::LevelDrawTest {
 protected:
  // One flat material per colour, so a pixel's colour shows which object was drawn.
  void SetUp() override {
    LevelDrawTest::SetUp();
    red_ = FlatMaterial("red.tga", kRed);
    green_ = FlatMaterial("green.tga", kGreen);
    blue_ = FlatMaterial("blue.tga", kBlue);
  }
  void TearDown() override {
    // The fixture's references are dropped before the base fixture's teardown runs.
    red_ = green_ = blue_ = nullptr;
    root_ = nullptr;
    LevelDrawTest::TearDown();
  }

  // A new tree over the objects, built and split as the level loader does.
  CPLevelBranch& Tree(const Objects& objects) {
    // The tree is kept in root_ so that it lives until TearDown; each call replaces the previous
    // tree.
    root_ = new CPLevelBranch();
    root_->Build(objects);
    root_->Split();
    return *root_;
  }

  CPSmartPtr<CPMaterial> red_, green_, blue_;
  CPSmartPtr<CPLevelBranch> root_;
};

// ---- Build ----------------------------------------------------------------------

TEST_F(LevelBranch, BuildSortsObjectsAndDescendantsIntoStaticAndDynamicAndMergesTheStaticOnes) {
  // Only rock, turret and base are static: 3 × 4 = 12 vertices and 3 × 6 = 18 indices; gun and
  // enemy add nothing to the totals.
  CPSmartPtr<CPGameObject> rock = Square("rock", 1, -5, 0.5f, red_);
  CPSmartPtr<CPGameObject> turret = Square("turret", -2, -7, 1.0f, red_);
  turret->AddChild(Dynamic(Square("gun", 0, -1, 0.25f, green_)));
  turret->AddChild(Square("base", 0, 1, 0.25f, red_));
  CPSmartPtr<CPGameObject> enemy = Dynamic(Square("enemy", 3, -4, 0.5f, green_));
  // Placing the turret again after its children were added updates their world positions.
  turret->Place(turret->localMatrix);

  CPLevelBranch branch;
  // The null entry is skipped. GetObjects lists only the top-level objects, while the static and
  // dynamic lists include descendants.
  branch.Build({rock, nullptr, turret, enemy});
  EXPECT_EQ(Names(branch.GetObjects()), (Texts{"rock", "turret", "enemy"}));
  EXPECT_EQ(Names(branch.GetStaticObjects()), (Texts{"rock", "turret", "base"}));
  EXPECT_EQ(Names(branch.GetDynamicObjects()), (Texts{"gun", "enemy"}));
  EXPECT_EQ(branch.GetVertexTotal(), 12);
  EXPECT_EQ(branch.GetIndexTotal(), 18);
  // The box over the objects' boxes (the turret's holds its children).
  EXPECT_FLOAT_EQ(branch.GetBox().minimum.x, -3.0f);
  EXPECT_FLOAT_EQ(branch.GetBox().maximum.x, 3.5f);
  EXPECT_FLOAT_EQ(branch.GetBox().minimum.y, -8.25f);
  EXPECT_FLOAT_EQ(branch.GetBox().maximum.y, -3.5f);
  EXPECT_FLOAT_EQ(branch.GetBox().centre.y, -5.875f);

  // The static ones sit in the node's own block under their material;
  // nothing dynamic does.
  CPRenderBlock* block = branch.GetRenderBlock();
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->GetBuffer(), nullptr);
  // The buffer is sized exactly to the static totals.
  EXPECT_EQ(block->GetBuffer()->GetVertexCapacity(), 12);
  EXPECT_EQ(block->GetBuffer()->GetIndexCapacity(), 18);
  ASSERT_NE(block->GetFrameBlock(red_.Get()), nullptr);
  // The merged parts keep the order of the static list; the green gun and enemy are dynamic, so
  // green has no frame block.
  EXPECT_EQ(Names(block->GetFrameBlock(red_.Get())->GetParts()), (Texts{"rock", "turret", "base"}));
  EXPECT_EQ(block->GetFrameBlock(green_.Get()), nullptr);
  EXPECT_EQ(branch.GetDescription(), "CPLevelBranch");
}

struct BlockCase {
  std::vector<int> vertices;  // of each static object
  bool block;
};
class LevelBranchBlock : public LevelBranch, public ::testing::WithParamInterface<BlockCase> {};

// Square with `vertices - 4` extra vertices gives each object exactly that count. A total of 11999
// gets a block, while 12000 or more gets none, and an empty node gets none.
TEST_P(LevelBranchBlock, OnlyFewerThan12000StaticVerticesGetARenderBlock) {
  Objects objects;
  for (size_t i = 0; i < GetParam().vertices.size(); ++i)
    objects.push_back(
        Square("s" + std::to_string(i), static_cast<float>(i), 0, 0.5f, red_, GetParam().vertices[i] - 4));
  // Dynamic weight never counts.
  objects.push_back(Dynamic(Square("d", 0, 0, 0.5f, red_, 20000)));
  CPLevelBranch branch;
  branch.Build(objects);
  EXPECT_EQ(branch.GetRenderBlock() != nullptr, GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(Totals, LevelBranchBlock,
                         ::testing::Values(BlockCase{{}, false}, BlockCase{{4}, true},
                                           BlockCase{{6000, 5999}, true}, BlockCase{{6000, 6000}, false},
                                           BlockCase{{12000}, false}, BlockCase{{30000}, false}));

TEST_F(LevelBranch, ABonusAndItsPartsAreNeverMergedSoThatPickingItUpHidesIt) {
  // A bonus param sends the object and its children to the dynamic list even though both are
  // static geometry.
  CPSmartPtr<CPGameObject> bonus = Square("bonus", 0, 0, 0.5f, green_);
  bonus->param = "bonus_shield";
  bonus->AddChild(Square("halo", 0, 0, 0.25f, green_));
  bonus->Place(bonus->localMatrix);
  CPLevelBranch branch;
  branch.Build({bonus, Square("rock", 4, 0, 0.5f, red_)});
  EXPECT_EQ(Names(branch.GetStaticObjects()), Texts{"rock"});
  EXPECT_EQ(Names(branch.GetDynamicObjects()), (Texts{"bonus", "halo"}));
}

struct BonusNameCase {
  const char* param;
  bool bonus;
};
class LevelBranchBonusName : public ::testing::TestWithParam<BonusNameCase> {};

// The param counts as a bonus when it is exactly "bonus" or starts with "bonus_"; "bonusx",
// "Bonus", "x_bonus" and "_bonus" do not.
TEST_P(LevelBranchBonusName, ABonusIsAnObjectWhoseParamStartsWithThePartBonus) {
  CPSmartPtr<CPGameObject> object = new CPGameObject("o");
  object->param = GetParam().param;
  EXPECT_EQ(CPLevelBranch::IsBonus(*object), GetParam().bonus);
}

INSTANTIATE_TEST_SUITE_P(Params, LevelBranchBonusName,
                         ::testing::Values(BonusNameCase{"bonus", true}, BonusNameCase{"bonus_x", true},
                                           BonusNameCase{"bonus_life_2", true}, BonusNameCase{"bonus_", true},
                                           BonusNameCase{"bonusx", false}, BonusNameCase{"Bonus", false},
                                           BonusNameCase{"x_bonus", false}, BonusNameCase{"", false},
                                           BonusNameCase{"_bonus", false}));

// ---- Split ----------------------------------------------------------------------

struct SplitCase {
  const char* label;
  std::vector<std::pair<float, float>> centres;  // object i is named "i"
  const char* tree;
};
// Lets gtest print the case by its label instead of its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.label;
}
class LevelBranchSplit : public LevelBranch, public ::testing::WithParamInterface<SplitCase> {};

// Split chooses the axis with the wider spread of centres and cuts at its midpoint; centres above
// the midpoint go left. In "y" the spread is 40 against 1, so the cut is at 0: (0, 20) goes left,
// and {0, 1} is cut again at -10. A single object or identical centres stay one leaf.
TEST_P(LevelBranchSplit, DividesAtTheMidpointOfTheWidestSpreadOfCentres) {
  Objects objects;
  for (size_t i = 0; i < GetParam().centres.size(); ++i)
    objects.push_back(Square(std::to_string(i), GetParam().centres[i].first, GetParam().centres[i].second));
  EXPECT_EQ(Describe(Tree(objects)), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LevelBranchSplit,
                         ::testing::Values(SplitCase{"one", {{1, 1}}, "{0}"},
                                           SplitCase{"same centre", {{2, -3}, {2, -3}}, "{0 1}"},
                                           // Greater than the midpoint goes left.
                                           SplitCase{"x", {{-5, 0}, {5, 0}}, "({1} {0})"},
                                           SplitCase{"y", {{0, -20}, {1, 0}, {0, 20}}, "({2} ({1} {0}))"},
                                           // Equal spreads take x; the midpoint itself goes right.
                                           SplitCase{"tie", {{0, 0}, {4, 4}, {2, 2}}, "({1} ({2} {0}))"},
                                           SplitCase{"level strip",
                                                     {{-3, 0}, {3, -10}, {0, -20}, {-2, -30}, {2, -40}},
                                                     "(({0} {1}) ({2} ({3} {4})))"}));

TEST_F(LevelBranch, EveryNodeMergesTheStaticGeometryOfItsOwnSubtree) {
  // "a" at 0 and the pair at -30 split on y, so "b" and "c" share the right leaf.
  CPLevelBranch& root = Tree({Square("a", 0, 0, 0.5f, red_), Square("b", 0, -30, 0.5f, red_),
                              Dynamic(Square("c", 0, -30, 0.5f, green_))});
  ASSERT_FALSE(root.IsLeaf());
  EXPECT_EQ(Names(root.GetLeft()->GetObjects()), Texts{"a"});
  EXPECT_EQ(Names(root.GetRight()->GetObjects()), (Texts{"b", "c"}));
  // The root merges both statics (8 vertices) and each leaf merges its own (4); the dynamic "c" is
  // listed both at the root and at its leaf.
  EXPECT_EQ(root.GetVertexTotal(), 8);
  EXPECT_EQ(root.GetLeft()->GetVertexTotal(), 4);
  EXPECT_EQ(Names(root.GetRenderBlock()->GetFrameBlock(red_.Get())->GetParts()), (Texts{"a", "b"}));
  EXPECT_EQ(Names(root.GetLeft()->GetRenderBlock()->GetFrameBlock(red_.Get())->GetParts()), Texts{"a"});
  EXPECT_EQ(Names(root.GetRight()->GetRenderBlock()->GetFrameBlock(red_.Get())->GetParts()), Texts{"b"});
  EXPECT_EQ(Names(root.GetDynamicObjects()), Texts{"c"});
  EXPECT_EQ(Names(root.GetRight()->GetDynamicObjects()), Texts{"c"});
}

TEST_F(LevelBranch, LeavesNoteTheirBonusesWithTheirPositionsAtThatMoment) {
  CPSmartPtr<CPGameObject> shield = Square("shield", 1, -20);
  shield->param = "bonus_shield";
  CPSmartPtr<CPGameObject> life = Square("life", -4, -60);
  life->param = "bonus";
  CPLevelBranch& root = Tree({shield, Square("rock", 2, -21), life});
  // Bonuses are recorded only in leaves, with the positions the objects had when the tree was
  // split.
  EXPECT_THAT(root.GetBonuses(), IsEmpty());  // only leaves keep them
  std::vector<const CPLevelBranch*> leaves;
  std::function<void(const CPLevelBranch&)> walk = [&](const CPLevelBranch& node) {
    // A void lambda may return the result of the void push_back.
    if (node.IsLeaf()) return leaves.push_back(&node);
    walk(*node.GetLeft());
    walk(*node.GetRight());
  };
  walk(root);
  Texts bonuses;
  for (const CPLevelBranch* leaf : leaves) {
    ASSERT_EQ(leaf->GetBonuses().size(), leaf->GetBonusPositions().size());
    for (size_t i = 0; i < leaf->GetBonuses().size(); ++i) {
      const D3DXVECTOR3& p = leaf->GetBonusPositions()[i];
      bonuses.push_back(leaf->GetBonuses()[i]->name + "@" + std::to_string(static_cast<int>(p.x)) + "," +
                        std::to_string(static_cast<int>(p.y)));
    }
  }
  EXPECT_THAT(bonuses, ::testing::UnorderedElementsAre("shield@1,-20", "life@-4,-60"));
}

// ---- UpdateRange ----------------------------------------------------------------

TEST_F(LevelBranch, ALeafIsInRangeWhileTheViewIsWithinHalfItsHeightPlusTheMargin) {
  // One leaf, half-height 2 around y = -50: in range for |scroll + 50| < 12.
  CPSmartPtr<CPGameObject> enemy = Dynamic(Square("enemy", 0, -50, 2.0f));
  CPLevelBranch& leaf = Tree({enemy});
  const struct {
    float scroll;
    bool active;
  } steps[] = {{-37.5f, false}, {-38.5f, true}, {-50.0f, true}, {-61.5f, true}, {-62.5f, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.scroll);
    // The same leaf is updated at each scroll; both its activity and the enemy's place in the
    // scene follow the range test.
    leaf.UpdateRange(step.scroll, 10.0f);
    EXPECT_EQ(leaf.IsActive(), step.active);
    EXPECT_EQ(enemy->IsInScene(), step.active);
  }
}

TEST_F(LevelBranch, PartsEnterTheSceneAsTheViewComesNearAndLeaveItAfterItPassed) {
  CPSmartPtr<CPGameObject> first = Dynamic(Square("first", 0, -20, 1.0f));
  CPSmartPtr<CPGameObject> second = Dynamic(Square("second", 0, -100, 1.0f));
  CPSmartPtr<CPGameObject> rock = Square("rock", 2, -20, 1.0f, red_);
  // "first" and "rock" share a leaf around -20 with half-height 1, and "second" has its own leaf
  // at -100.
  CPLevelBranch& root = Tree({first, rock, second});
  Texts events;
  bool was[2] = {false, false};
  // One unit per step. "first" enters at -10, because |-10 + 20| = 10 < 11, and leaves at -31,
  // where the difference reaches 11.
  for (int scroll = 0; scroll >= -130; --scroll) {
    root.UpdateRange(static_cast<float>(scroll), 10.0f);
    const CPGameObject* objects[2] = {first.Get(), second.Get()};
    for (int i = 0; i < 2; ++i)
      if (objects[i]->IsInScene() != was[i]) {
        was[i] = !was[i];
        events.push_back(objects[i]->name + (was[i] ? " in at " : " out at ") + std::to_string(scroll));
      }
  }
  // In range while |scroll - centre| < 1 + 10.
  EXPECT_THAT(events,
              ElementsAre("first in at -10", "first out at -31", "second in at -90", "second out at -111"));
  // Static scenery is drawn from merged blocks, so it never enters the scene. At -130 every node
  // is out of range again.
  EXPECT_FALSE(rock->IsInScene());  // static scenery never enters the scene
  EXPECT_FALSE(root.IsActive());
  EXPECT_FALSE(root.GetLeft()->IsActive());
  EXPECT_FALSE(root.GetRight()->IsActive());
}

TEST_F(LevelBranch, ALeafLeftWithItsParentInOneLongFrameCanComeBackLater) {
  CPSmartPtr<CPGameObject> a = Dynamic(Square("a", 0, 0, 1.0f));
  CPSmartPtr<CPGameObject> b = Dynamic(Square("b", 0, -5, 1.0f));
  CPLevelBranch& root = Tree({a, b});
  root.UpdateRange(0.0f, 10.0f);
  EXPECT_TRUE(a->IsInScene() && b->IsInScene());
  // A single jump takes the root and both leaves out of range in the same call, and both objects
  // still leave the scene.
  root.UpdateRange(-100.0f, 10.0f);  // one jump past both
  EXPECT_FALSE(a->IsInScene() || b->IsInScene());
  // Returning to the first scroll brings both objects back, so leaving in one frame does not block
  // a later entry.
  root.UpdateRange(0.0f, 10.0f);
  EXPECT_TRUE(a->IsInScene() && b->IsInScene());
}

TEST_F(LevelBranch, RemoveObjectsTakesEveryDynamicObjectOfTheTreeOutOfTheScene) {
  Objects objects;
  for (int i = 0; i < 6; ++i) objects.push_back(Dynamic(Square("e" + std::to_string(i), 0, -3.0f * i)));
  CPLevelBranch& root = Tree(objects);
  // At -7 with margin 10 every leaf is in range: the farthest centre, -15, is 8 away, which is
  // less than 10.5.
  root.UpdateRange(-7.0f, 10.0f);
  for (const auto& object : objects) EXPECT_TRUE(object->IsInScene());
  // RemoveObjects takes every dynamic object out of the scene, whatever the range.
  root.RemoveObjects();
  for (const auto& object : objects) EXPECT_FALSE(object->IsInScene());
}

// ---- bonuses --------------------------------------------------------------------

class LevelBranchBonus : public LevelBranch {
 protected:
  void SetUp() override {
    LevelBranch::SetUp();
    // Registers the test script functions and clears their records. Both scripts use the command
    // reader, and list.dat assigns "player" to t_level and "main" to t_system.
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    scripttest::Records().clear();
    for (const char* name : {"player", "main"})
      WriteData(std::string("Data/Scripts/") + name + ".lua", scripttest::kCommandReader);
    WriteData("Data/Scripts/list.dat", "player t_level\nmain t_system\n");
    g_AppActive = true;
    kernel_ = std::make_unique<CPKernel>();
    scripts_ = std::make_unique<CPScriptManager>();
    // The list must be loaded before the scripts can be looked up and added to the kernel as tasks
    // that RunPass runs.
    ASSERT_TRUE(scripts_->LoadList());
    ASSERT_TRUE(kernel_->AddTask(scripts_->GetScript("player")));
    ASSERT_TRUE(kernel_->AddTask(scripts_->GetScript("main")));

    // A bonus with a child at (1, -20); the tree puts it with a rock at -40.
    bonus_ = Square("bonus", 1, -20, 0.3f, green_);
    bonus_->param = "bonus_x";
    bonus_->AddChild(Square("sparkle", 0, 0, 0.1f, green_));
    bonus_->Place(bonus_->localMatrix);
    Tree({bonus_, Square("rock", 1, -40, 0.5f, red_)});
  }
  void TearDown() override {
    // The objects, the script manager and then the kernel are released, and garbage is collected
    // before the script tables are cleared.
    bonus_ = player_ = nullptr;
    scripts_.reset();
    kernel_.reset();
    Collect();
    ClearScriptFunctionTables();
    LevelBranch::TearDown();
  }

  // The player's volume: a box of half-extent 0.1 around (x, y).
  void PlacePlayer(float x, float y) { player_ = Square("player", x, y, 0.1f); }
  CPLevelBranch::PlayerTest HitsPlayer() {
    // Records every probe point, then answers whether the player's box contains it; with no player
    // it answers false.
    return [this](const D3DXVECTOR3& p) {
      probes_.push_back(p);
      return player_ && player_->ContainsPoint(p);
    };
  }

  // Commands queued for that script that no pass has run yet.
  static Texts Queue(const char* script) { return scripttest::QueuedCommands(script); }

  std::unique_ptr<CPKernel> kernel_;
  std::unique_ptr<CPScriptManager> scripts_;
  CPSmartPtr<CPGameObject> bonus_, player_;
  std::vector<D3DXVECTOR3> probes_;
};

TEST_F(LevelBranchBonus, ATouchSendsBonusWithParamAndPositionToThePlayerScriptAndHidesIt) {
  // The player holds (1.27, -20) but not the bonus's own point.
  PlacePlayer(1.3f, -20.0f);
  root_->UpdateRange(-20.0f, 10.0f, HitsPlayer());
  // The message carries the param and the bonus position, each coordinate printed with six
  // decimals; only the "player" script receives it.
  EXPECT_THAT(Queue("player"), ElementsAre("bonus:bonus_x:1.000000:-20.000000:0.000000"));
  EXPECT_THAT(Queue("main"), IsEmpty());
  EXPECT_FALSE(bonus_->visible);
  EXPECT_FALSE(bonus_->children[0]->visible);

  // The script reads it in its next pass.
  ASSERT_TRUE(kernel_->RunPass());
  // The command reader records the message when the pass runs the player script.
  EXPECT_THAT(scripttest::Records(), ElementsAre("bonus:bonus_x:1.000000:-20.000000:0.000000"));

  // Hidden, it is never picked up again.
  probes_.clear();
  root_->UpdateRange(-20.1f, 10.0f, HitsPlayer());
  EXPECT_THAT(Queue("player"), IsEmpty());
  // A hidden bonus is not probed at all.
  EXPECT_THAT(probes_, IsEmpty());
}

struct ProbeCase {
  float x, y;    // the player's centre
  // The probe count, including the touching probe.
  size_t tried;  // probes until the touch (5 and no touch when missed)
  bool touched;
};
class LevelBranchProbe : public LevelBranchBonus, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(LevelBranchProbe, TheBonusAndFourPointsAroundItAreTriedInTurnUntilOneTouches) {
  PlacePlayer(GetParam().x, GetParam().y);
  root_->UpdateRange(-20.0f, 10.0f, HitsPlayer());
  // Probes go centre, +x, -x, +y, -y and stop at the first touch. With half 0.1, a player at x
  // 1.33 spans 1.23..1.43 and takes 2 probes, while one at x 1.5 misses all five. At (1.3, -19.7),
  // (1.27, -20) misses in y and (1, -19.73) misses in x.
  EXPECT_EQ(probes_.size(), GetParam().tried);
  EXPECT_EQ(Queue("player").size(), GetParam().touched ? 1u : 0u);
  EXPECT_EQ(bonus_->visible, !GetParam().touched);
  const D3DXVECTOR3 expected[] = {
      {1, -20, 0}, {1.27f, -20, 0}, {0.73f, -20, 0}, {1, -19.73f, 0}, {1, -20.27f, 0}};
  // Only the probes actually made are compared, in order.
  for (size_t i = 0; i < probes_.size(); ++i) {
    EXPECT_FLOAT_EQ(probes_[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(probes_[i].y, expected[i].y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LevelBranchProbe,
    ::testing::Values(ProbeCase{1.0f, -20.0f, 1, true}, ProbeCase{1.33f, -20.0f, 2, true},
                      ProbeCase{0.67f, -20.0f, 3, true}, ProbeCase{1.0f, -19.67f, 4, true},
                      ProbeCase{1.0f, -20.33f, 5, true}, ProbeCase{1.5f, -20.0f, 5, false},
                      ProbeCase{1.3f, -19.7f, 5, false}));

TEST_F(LevelBranchBonus, BonusesAreCheckedOnlyInRangeAtTheirPlaceWhenLoadedAndWithAPlayerTest) {
  PlacePlayer(1.0f, -20.0f);
  // At scroll 100 the leaf is out of range, so nothing is probed.
  root_->UpdateRange(100.0f, 10.0f, HitsPlayer());  // far away
  EXPECT_THAT(probes_, IsEmpty());
  // Without a player test the bonus is not checked and stays visible.
  root_->UpdateRange(-20.0f, 10.0f);  // no player
  EXPECT_TRUE(bonus_->visible);

  // A bonus that moved is still sought where it was.
  gfx::D3DXMATRIX moved;
  gfx::D3DXMatrixTranslation(&moved, 1.0f, -25.0f, 0.0f);
  bonus_->Place(moved);
  PlacePlayer(1.0f, -45.0f);
  // The bonus now sits at -25 but is probed at its recorded -20: a player at -45 misses, and one
  // at -20 picks it up.
  root_->UpdateRange(-20.0f, 10.0f, HitsPlayer());
  EXPECT_TRUE(bonus_->visible);
  PlacePlayer(1.0f, -20.0f);
  root_->UpdateRange(-20.0f, 10.0f, HitsPlayer());
  EXPECT_FALSE(bonus_->visible);
  // The message carries the recorded position, not the moved one.
  EXPECT_THAT(Queue("player"), ElementsAre("bonus:bonus_x:1.000000:-20.000000:0.000000"));
}

TEST_F(LevelBranchBonus, WithoutTheScriptManagerAPickUpOnlyHidesTheBonus) {
  // With the script manager gone, the pickup only hides the bonus.
  scripts_.reset();
  PlacePlayer(1.0f, -20.0f);
  root_->UpdateRange(-20.0f, 10.0f, HitsPlayer());
  EXPECT_FALSE(bonus_->visible);
}

// ---- Draw -----------------------------------------------------------------------

class LevelBranchDraw : public LevelBranch {
 protected:
  // Blocks submitted for the frame, and the names in the frame block.
  size_t Submitted() const { return render_->GetPendingBlockCount(); }
  Texts Queued(CPMaterial* material) const {
    // A material without a frame block gives an empty list.
    CPIVBlock* block = render_->GetRenderBlock()->GetFrameBlock(material);
    return block ? Names(block->GetParts()) : Texts{};
  }
};

// Each static square carries 6 + 2100 indices. The camera at -40 sees only the middle leaf, so its
// block is the one submitted and its dynamic e1 is queued. The scenery stays out of the frame
// block because it is drawn from the leaf's block.
TEST_F(LevelBranchDraw, AViewCuttingAHeavyNodeDescendsToTheVisibleLeaves) {
  // Three parts 40 units apart, each over 2000 indices: the root is too
  // heavy to draw whole.
  CPLevelBranch& root =
      Tree({Square("near", 0, 0, 0.5f, red_, 0, 2100), Dynamic(Square("e0", 1, 0, 0.5f, green_)),
            Square("mid", 0, -40, 0.5f, red_, 0, 2100), Dynamic(Square("e1", 1, -40, 0.5f, green_)),
            Square("far", 0, -80, 0.5f, red_, 0, 2100), Dynamic(Square("e2", 1, -80, 0.5f, green_))});
  root.Draw(leveltest::LevelCamera(-40.0f).Get());
  EXPECT_EQ(Submitted(), 1u);
  EXPECT_EQ(Queued(green_.Get()), Texts{"e1"});
  EXPECT_THAT(Queued(red_.Get()), IsEmpty());
}

TEST_F(LevelBranchDraw, ALightNodeTheViewCutsIsDrawnWhole) {
  CPLevelBranch& root =
      Tree({Square("near", 0, 0, 0.5f, red_), Dynamic(Square("e0", 1, 0, 0.5f, green_)),
            Square("far", 0, -80, 0.5f, red_), Dynamic(Square("e2", 1, -80, 0.5f, green_))});
  // Part of the light root is out of view, yet its single block is submitted and both dynamic
  // objects are queued, e2 included.
  root.Draw(leveltest::LevelCamera(0.0f).Get());
  EXPECT_EQ(Submitted(), 1u);  // the root's block
  EXPECT_EQ(Queued(green_.Get()), (Texts{"e0", "e2"}));
}

TEST_F(LevelBranchDraw, ANodeWhollyInViewWithoutABlockDescendsToItsChildrensBlocks) {
  // 2 x 7000 static vertices: the root has no block, each leaf has one.
  CPLevelBranch& root = Tree({Square("a", -2, 0, 0.5f, red_, 6996), Square("b", 2, 0, 0.5f, red_, 6996)});
  ASSERT_EQ(root.GetRenderBlock(), nullptr);
  ASSERT_NE(root.GetLeft()->GetRenderBlock(), nullptr);
  root.Draw(leveltest::LevelCamera(0.0f).Get());
  EXPECT_EQ(Submitted(), 2u);
}

TEST_F(LevelBranchDraw, ALeafTooLargeForABlockQueuesItsSceneryObjectByObject) {
  // Equal centres keep a single leaf; 12004 + 4 vertices give no block, so each static object is
  // queued in the frame block under its material.
  CPLevelBranch& root = Tree({Square("big", 0, 0, 0.5f, red_, 12000), Square("also", 0, 0, 0.5f, red_)});
  ASSERT_TRUE(root.IsLeaf());
  ASSERT_EQ(root.GetRenderBlock(), nullptr);
  root.Draw(leveltest::LevelCamera(0.0f).Get());
  EXPECT_EQ(Submitted(), 0u);
  EXPECT_EQ(Queued(red_.Get()), (Texts{"big", "also"}));
}

TEST_F(LevelBranchDraw, NothingOutOfViewAndNothingWithoutACamera) {
  CPLevelBranch& root = Tree({Square("rock", 0, 0, 0.5f, red_), Dynamic(Square("e", 1, 0, 0.5f, green_))});
  // Both draws queue nothing: the camera at -100 sees neither object, and a null camera draws
  // nothing.
  root.Draw(leveltest::LevelCamera(-100.0f).Get());
  root.Draw(nullptr);
  EXPECT_EQ(Submitted(), 0u);
  EXPECT_THAT(Queued(green_.Get()), IsEmpty());
}

TEST_F(LevelBranchDraw, AFrameShowsTheMergedSceneryAsItWasMergedAndTheDynamicObjectsAsTheyAre) {
  const float scroll = -30.0f;
  // The camera is put on a render layer so that Frame draws through it; the camera given to Draw
  // only selects what is queued.
  render_->AddToLayer(9, leveltest::LevelCamera(scroll));
  CPSmartPtr<CPGameObject> rock = Square("rock", 2, -27, 0.5f, red_);
  CPSmartPtr<CPGameObject> ship = Dynamic(Square("ship", -3, -32, 0.5f, green_));
  CPSmartPtr<CPGameObject> away = Square("away", 0, -80, 0.5f, blue_);
  CPLevelBranch& root = Tree({rock, ship, away});
  CPSmartPtr<CPPerspectiveCamera> camera = leveltest::LevelCamera(scroll);

  // The renderer writes its frame block from its second frame on.
  for (int i = 0; i < 2; ++i) {
    root.UpdateRange(scroll, 10.0f);
    root.Draw(camera.Get());
    Frame();
  }
  EXPECT_EQ(Pixel(ScreenX(2), ScreenY(-27, scroll)), kRed);
  EXPECT_EQ(Pixel(ScreenX(-3), ScreenY(-32, scroll)), kGreen);
  // "away" at -80 is out of view, so the view centre shows black.
  EXPECT_EQ(Pixel(ScreenX(0), ScreenY(-30, scroll)), leveltest::kBlack);
  // The root is light enough to be drawn whole: its block holds the part
  // far away too.
  EXPECT_EQ(render_->GetIndicesDrawn(), 18);

  // The scenery was merged once: moving the rock now changes nothing drawn,
  // while the ship is drawn where it is.
  gfx::D3DXMATRIX moved;
  gfx::D3DXMatrixTranslation(&moved, 6, -27, 0);
  // The rock's vertices were merged at build time, so moving it leaves its pixels in place, while
  // the dynamic ship is drawn at its new position.
  rock->Place(moved);
  gfx::D3DXMatrixTranslation(&moved, 1, -32, 0);
  ship->Place(moved);
  root.Draw(camera.Get());
  Frame();
  EXPECT_EQ(Pixel(ScreenX(2), ScreenY(-27, scroll)), kRed);
  EXPECT_EQ(Pixel(ScreenX(-3), ScreenY(-32, scroll)), leveltest::kBlack);
  EXPECT_EQ(Pixel(ScreenX(1), ScreenY(-32, scroll)), kGreen);
}

// ---- segments and odd input -----------------------------------------------------

TEST_F(LevelBranch, ASegmentFindsTheNearestObjectOfTheLeavesItPasses) {
  CPSmartPtr<CPGameObject> west = Square("west", -5, 0, 0.5f);
  CPSmartPtr<CPGameObject> east = Square("east", 5, 0, 0.5f);
  // Boxes have half-extent 0.5, so the segment from x -10 reaches "west" after 4.5 units; a length
  // of 4 is too short, and y = 3 passes all of them.
  CPLevelBranch& root = Tree({west, east, Square("north", 0, -20, 0.5f)});
  const struct {
    D3DXVECTOR3 origin, direction;
    float length;
    const char* hit;
  } cases[] = {{{-10, 0, 0}, {1, 0, 0}, 30, "west"},  // east lies on the way too, farther
               {{10, 0, 0}, {-1, 0, 0}, 30, "east"},
               {{-10, 0, 0}, {1, 0, 0}, 4, nullptr},  // too short
               {{-10, 3, 0}, {1, 0, 0}, 30, nullptr},
               {{0, 10, 0}, {0, -1, 0}, 40, "north"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hit ? c.hit : "none");
    CPRayQuery query;
    query.origin = c.origin;
    query.direction = c.direction;
    query.distance = c.length;
    EXPECT_EQ(root.IntersectSegment(query), c.hit != nullptr);
    if (c.hit) {
      ASSERT_TRUE(query.hitObject);
      EXPECT_EQ(query.hitObject->name, c.hit);
      // On a hit, the query's distance is cut to the distance of the hit.
      EXPECT_LT(query.distance, c.length);
    }
  }
}

TEST_F(LevelBranch, OddInputLeavesAUsableTree) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CPSmartPtr<CPPerspectiveCamera> camera = leveltest::LevelCamera(0.0f);
  CPRayQuery query;
  query.direction = D3DXVECTOR3(0, -1, 0);
  query.distance = 100.0f;

  // Nothing at all, or only nulls.
  for (const Objects& objects : {Objects{}, Objects{nullptr, nullptr}}) {
    CPLevelBranch& empty = Tree(objects);
    EXPECT_TRUE(empty.IsLeaf());
    EXPECT_EQ(empty.GetRenderBlock(), nullptr);
    empty.UpdateRange(0.0f, 10.0f, [](const D3DXVECTOR3&) { return true; });
    empty.Draw(camera.Get());
    EXPECT_FALSE(empty.IntersectSegment(query));
    empty.RemoveObjects();
  }

  // Objects placed at no number, and the same object twice.
  CPSmartPtr<CPGameObject> lost = Square("lost", nan, nan);
  CPSmartPtr<CPGameObject> twice = Dynamic(Square("twice", 0, -3));
  testing::internal::CaptureStderr();
  // The object placed at NaN is left out and its quoted name is logged; the same object given
  // twice is kept twice.
  CPLevelBranch& odd = Tree({lost, twice, twice, Square("rock", 0, 3, 0.5f, red_)});
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("\"lost\""));
  EXPECT_EQ(Names(odd.GetObjects()), (Texts{"twice", "twice", "rock"}));
  // A NaN scroll and an infinite margin are accepted; with the infinite margin the dynamic object
  // enters the scene.
  odd.UpdateRange(nan, 10.0f);
  odd.UpdateRange(0.0f, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(twice->IsInScene());
  odd.Draw(camera.Get());
  odd.IntersectSegment(query);
  // A scroll far past the tree takes it out again.
  odd.UpdateRange(-1e30f, 10.0f);
  EXPECT_FALSE(twice->IsInScene());

  // Building a node again starts it afresh.
  odd.Build({Square("alone", 0, 0)});
  EXPECT_TRUE(odd.IsLeaf());
  EXPECT_EQ(Names(odd.GetObjects()), Texts{"alone"});
  EXPECT_FALSE(odd.IsActive());
}

}  // namespace
