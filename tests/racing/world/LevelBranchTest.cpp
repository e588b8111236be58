// The race level's spatial tree: how it splits (material counts, skipped
// axes, x on ties), the level of detail a static object is drawn at, the
// "bonus" objects of its leaves, its segment and sphere queries, and the
// removal of the dynamic objects when the race stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "racing/world/PLevelBranch.h"

using gfx::D3DXVECTOR3;

namespace {

using Object = CPSmartPtr<CPGameObject>;

// Each test adds its objects with Add and then builds one tree over all of them; the fixture keeps
// the root, the objects and the materials alive until TearDown.
class LevelBranch : public ::testing::Test {
 protected:
  // Config is reset so that values set by one test, such as cfg::distance, never reach the next.
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
  }
  // The fixture's own references are dropped before the collection passes, and then the defaults
  // and the Game program are restored for whatever runs next.
  void TearDown() override {
    root = nullptr;
    objects.clear();
    materials.clear();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // A static mesh object at the point with boxes of half side 1, drawn with
  // material number `material` (none for -1).
  Object Add(const D3DXVECTOR3& at, int material = -1) {
    Object o = new CPGameObject("rock");
    o->shadow = false;
    o->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
    o->parts.push_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    // Missing entries are padded with fresh materials so the index exists: Add(at, 2) on an empty
    // list pushes materials 0, 1 and 2 and uses the last.
    if (material >= 0) {
      while (materials.size() <= static_cast<size_t>(material))
        materials.push_back(new CPMaterial(0, nullptr, nullptr));
      mesh->SetMaterial(materials[static_cast<size_t>(material)]);
    }
    o->renderPart = mesh.Get();
    // Kind 0 keeps the mesh in the material count; MaterialsCountStaticMeshesOnly sets 3 on one
    // object, and that object drops out of the count.
    o->kind = 0;
    o->SetPosition(at);
    // The transform is updated after the position so the boxes sit at the point: centre (5, 5, 0)
    // gives a box from 4 to 6, as the first test checks.
    o->UpdateTransform();
    objects.push_back(o);
    return o;
  }

  // Each call builds a new root over every object added so far and replaces the previous tree.
  CPLevelBranch& BuildAndSplit() {
    root = new CPLevelBranch();
    root->Build(objects);
    root->Split(0);
    return *root;
  }

  CPSmartPtr<CPLevelBranch> root;
  CPLevelBranch::ObjectList objects;
  std::vector<CPSmartPtr<CPMaterial>> materials;
};

// Three objects with the same centre cannot be told apart on any axis, so the split leaves them
// together in one leaf.
TEST_F(LevelBranch, OneObjectOrObjectsWithOneCentreStayALeaf) {
  Add(D3DXVECTOR3(5, 5, 0));
  EXPECT_TRUE(BuildAndSplit().IsLeaf());
  Add(D3DXVECTOR3(5, 5, 0));
  Add(D3DXVECTOR3(5, 5, 0));
  CPLevelBranch& branch = BuildAndSplit();
  EXPECT_TRUE(branch.IsLeaf());
  EXPECT_EQ(branch.GetObjects().size(), 3u);
  EXPECT_FLOAT_EQ(branch.GetBox().minimum.x, 4.0f);
  EXPECT_FLOAT_EQ(branch.GetBox().maximum.y, 6.0f);
}

TEST_F(LevelBranch, AnAxisThatLeavesASideEmptyIsSkipped) {
  // Only y separates them: the upper part (y = 10) is the first child.
  Object low = Add(D3DXVECTOR3(0, 0, 0));
  Object high = Add(D3DXVECTOR3(0, 10, 0));
  CPLevelBranch& branch = BuildAndSplit();
  ASSERT_FALSE(branch.IsLeaf());
  EXPECT_EQ(branch.GetFirstChild()->GetObjects(), CPLevelBranch::ObjectList{high});
  EXPECT_EQ(branch.GetSecondChild()->GetObjects(), CPLevelBranch::ObjectList{low});
  EXPECT_TRUE(branch.GetFirstChild()->IsLeaf());
  EXPECT_TRUE(branch.GetSecondChild()->IsLeaf());
}

// With columns sharing materials, a split on x gives {a, c} = {0} and {b, d} = {1}, one material
// per side, while a split on y gives {0, 1} on both sides. With corners 0, 1, 1, 0, both axes give
// two per side, so x is kept.
TEST_F(LevelBranch, TheSplitWithFewerMaterialsWinsAndXStaysOnTies) {
  struct Case {
    const char* what;
    int a, b, c, d;  // materials of the corners (0,0), (10,0), (0,10), (10,10)
    bool splitOnX;
  };
  for (const Case& k :
       {Case{"no materials: a tie", -1, -1, -1, -1, true}, Case{"columns share materials", 0, 1, 0, 1, true},
        Case{"rows share materials", 0, 0, 1, 1, false}, Case{"equal sums", 0, 1, 1, 0, true}}) {
    SCOPED_TRACE(k.what);
    // Only the object list is cleared, so the four corners of each case are the whole tree, while
    // the materials are reused by index.
    objects.clear();
    Object a = Add(D3DXVECTOR3(0, 0, 0), k.a);
    Object b = Add(D3DXVECTOR3(10, 0, 0), k.b);
    Object c = Add(D3DXVECTOR3(0, 10, 0), k.c);
    Object d = Add(D3DXVECTOR3(10, 10, 0), k.d);
    CPLevelBranch& branch = BuildAndSplit();
    ASSERT_FALSE(branch.IsLeaf());
    // On x the first child holds the x = 10 pair {b, d}; on y it holds the y = 10 pair {c, d}.
    const CPLevelBranch::ObjectList expected =
        k.splitOnX ? CPLevelBranch::ObjectList{b, d} : CPLevelBranch::ObjectList{c, d};
    EXPECT_EQ(branch.GetFirstChild()->GetObjects(), expected);
    // Each split goes on down to single objects.
    EXPECT_FALSE(branch.GetFirstChild()->IsLeaf());
  }
}

TEST_F(LevelBranch, MaterialsCountStaticMeshesOnly) {
  Add(D3DXVECTOR3(0, 0, 0), 0);
  Add(D3DXVECTOR3(1, 0, 0), 0);
  // A non-static object goes to the dynamic list, and its material 1 is not counted.
  Add(D3DXVECTOR3(2, 0, 0), 1)->staticGeometry = false;
  Object sprite = Add(D3DXVECTOR3(3, 0, 0), 2);
  sprite->kind = 3;
  Object flame = Add(D3DXVECTOR3(4, 0, 0), 3);
  flame->flameMaterial = new CPMaterial(0, nullptr, nullptr);
  root = new CPLevelBranch();
  root->Build(objects);
  // Material 0 once, material 3 and the flame's second material.
  EXPECT_EQ(root->GetMaterialCount(), 3u);
  EXPECT_EQ(root->GetDynamicObjects().size(), 1u);
  EXPECT_EQ(root->GetStaticObjects().size(), 4u);
}

// The rock sits at the origin, so the eye's x is its distance. A distance exactly at a threshold
// keeps the previous level (30 still draws the rock), and past cfg::distance (100.01) nothing is
// drawn.
TEST_F(LevelBranch, AStaticObjectIsDrawnAtTheDetailOfItsDistance) {
  cfg::distance = 100;
  Object rock = Add(D3DXVECTOR3(0, 0, 0));
  Object near = Add(D3DXVECTOR3(0, 0, 0));
  Object far = Add(D3DXVECTOR3(0, 0, 0));
  rock->AddLod(rock.Get(), 0);
  rock->AddLod(near.Get(), 30);
  rock->AddLod(far.Get(), 60);
  struct Case {
    float eyeX;
    CPGameObject* drawn;
  };
  for (const Case& c :
       {Case{10, rock.Get()}, Case{30, rock.Get()}, Case{45, near.Get()}, Case{60, near.Get()},
        Case{80, far.Get()}, Case{100, far.Get()}, Case{100.01f, nullptr}}) {
    SCOPED_TRACE(c.eyeX);
    EXPECT_EQ(CPLevelBranch::SelectDetail(rock.Get(), D3DXVECTOR3(c.eyeX, 0, 0)), c.drawn);
  }
  // Without levels of detail the distance does not count.
  EXPECT_EQ(CPLevelBranch::SelectDetail(near.Get(), D3DXVECTOR3(5000, 0, 0)), near.Get());
}

// The eye at the origin looks along +x, so the objects at x 100 and 110 lie in view and the one at
// -100 lies behind it.
TEST_F(LevelBranch, TheLeavesCountTheObjectsTheCameraSees) {
  CPSmartPtr<CPRender> render = new CPRender();
  Add(D3DXVECTOR3(100, 0, 0));
  Add(D3DXVECTOR3(110, 0, 0));
  Add(D3DXVECTOR3(-100, 0, 0));
  CPLevelBranch& branch = BuildAndSplit();
  CPPerspectiveCamera camera;
  camera.m_vEye = D3DXVECTOR3(0, 0, 0);
  camera.m_vTarget = D3DXVECTOR3(1, 0, 0);
  camera.m_vUp = D3DXVECTOR3(0, 0, 1);
  camera.m_fFieldOfView = 0.5f;
  camera.m_fNear = 1.0f;
  camera.m_fFar = 1000.0f;
  // Both flags are raised so that Update computes the matrices that Draw culls against.
  camera.m_bProjectionChanged = camera.m_bViewChanged = true;
  camera.Update();
  render->ResetObjectsDrawn();
  branch.Draw(camera);
  EXPECT_EQ(render->GetObjectsDrawn(), 2);
}

// A param counts only if it is "bonus" itself or starts with "bonus_", and the match is case
// sensitive.
TEST_F(LevelBranch, BonusObjectsComeFromTheirParam) {
  struct Case {
    const char* param;
    bool bonus;
  };
  for (const Case& c :
       {Case{"bonus", true}, Case{"bonus_x", true}, Case{"bonus_armor_2", true}, Case{"bonusx", false},
        Case{"x_bonus", false}, Case{"", false}, Case{"Bonus", false}}) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(CPLevelBranch::IsBonusParam(c.param), c.bonus);
  }

  Add(D3DXVECTOR3(0, 0, 0))->param = "bonus_x";
  Add(D3DXVECTOR3(50, 0, 0))->param = "x_bonus";
  Add(D3DXVECTOR3(0, 70, 3))->param = "bonus";
  CPLevelBranch& branch = BuildAndSplit();
  std::vector<D3DXVECTOR3> found;
  // The tree is walked depth first with an explicit stack: inner nodes must hold no bonus objects,
  // and each leaf's object and position lists must line up.
  std::vector<const CPLevelBranch*> pending{&branch};
  while (!pending.empty()) {
    const CPLevelBranch* b = pending.back();
    pending.pop_back();
    if (b->IsLeaf()) {
      ASSERT_EQ(b->GetBonusObjects().size(), b->GetBonusPositions().size());
      found.insert(found.end(), b->GetBonusPositions().begin(), b->GetBonusPositions().end());
    } else {
      EXPECT_TRUE(b->GetBonusObjects().empty());
      pending.push_back(b->GetFirstChild());
      pending.push_back(b->GetSecondChild());
    }
  }
  ASSERT_EQ(found.size(), 2u);
  // The order in which leaves are visited decides the order of the positions, so either order is
  // accepted.
  EXPECT_TRUE((found[0] == D3DXVECTOR3(0, 0, 0) && found[1] == D3DXVECTOR3(0, 70, 3)) ||
              (found[1] == D3DXVECTOR3(0, 0, 0) && found[0] == D3DXVECTOR3(0, 70, 3)));
}

// The diagonal from (10, -10) reaches b's centre (20, 0) after about 14.14 units. Hitting b's box
// shortens query.distance below that, hence the bound of 15.
TEST_F(LevelBranch, SegmentAndSphereQueriesFindTheObjectsOnTheirWay) {
  Object a = Add(D3DXVECTOR3(0, 0, 0));
  Object b = Add(D3DXVECTOR3(20, 0, 0));
  Object c = Add(D3DXVECTOR3(0, 40, 0));
  CPLevelBranch& branch = BuildAndSplit();

  CPRayQuery query;
  query.origin = D3DXVECTOR3(10, -10, 0);
  query.direction = D3DXVECTOR3(1, 1, 0) * 0.70710678f;
  query.distance = 50.0f;
  EXPECT_TRUE(branch.IntersectSegment(query));
  EXPECT_EQ(query.hitObject, b);
  EXPECT_LT(query.distance, 15.0f);

  // The line y = 20 passes between the boxes of a and b (y from -1 to 1) and c's box (y from 39 to
  // 41).
  query.origin = D3DXVECTOR3(-10, 20, 0);
  query.direction = D3DXVECTOR3(1, 0, 0);
  query.distance = 50.0f;
  query.hitObject = nullptr;
  EXPECT_FALSE(branch.IntersectSegment(query));

  std::vector<CPGameObject*> near;
  // c's box reaches (1, 39), one unit from the centre, inside the radius of 2, while a and b lie
  // far off.
  branch.CollectNear(D3DXVECTOR3(1, 38, 0), 2.0f, near);
  EXPECT_EQ(near, std::vector<CPGameObject*>{c.Get()});
  near.clear();
  branch.CollectNear(D3DXVECTOR3(10, 0, 0), 10.0f, near);
  EXPECT_EQ(near.size(), 2u);
}

TEST_F(LevelBranch, StoppingTakesOnlyTheDynamicObjectsOutOfTheScene) {
  Object still = Add(D3DXVECTOR3(0, 0, 0));
  Object moving = Add(D3DXVECTOR3(10, 0, 0));
  moving->staticGeometry = false;
  still->AddToScene(200);
  moving->AddToScene(200);
  BuildAndSplit().RemoveDynamicObjects();
  EXPECT_TRUE(still->IsInScene());
  EXPECT_FALSE(moving->IsInScene());
  // RemoveDynamicObjects leaves the static object in the scene, so the test takes it out itself.
  still->RemoveFromScene();
}

// The y values 0 to 999 are all distinct, so every group can still be split, and the splits carry
// on down to single objects; x = i*i % 997 only scatters them.
TEST_F(LevelBranch, AThousandObjectsSplitIntoLeavesOfOne) {
  for (int i = 0; i < 1000; ++i) Add(D3DXVECTOR3(static_cast<float>(i * i % 997), static_cast<float>(i), 0));
  CPLevelBranch& branch = BuildAndSplit();
  size_t leaves = 0;
  std::vector<const CPLevelBranch*> pending{&branch};
  while (!pending.empty()) {
    const CPLevelBranch* b = pending.back();
    pending.pop_back();
    if (b->IsLeaf()) {
      EXPECT_EQ(b->GetObjects().size(), 1u);
      ++leaves;
    } else {
      pending.push_back(b->GetFirstChild());
      pending.push_back(b->GetSecondChild());
    }
  }
  EXPECT_EQ(leaves, 1000u);
}

}  // namespace
