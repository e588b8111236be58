// The racing level's quadtree: its shape at each depth, where objects go and
// which are left out, the boxes of leaves and inner nodes, and what a frame's
// walk hands to the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PQuadTree.h"

using gfx::D3DXVECTOR3;

namespace {

using Object = CPSmartPtr<CPGameObject>;

class LevelQuadTree : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    root = std::make_unique<CPQuadTreeNode>();
    // As the level loader sets it.
    root->SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1500, 1500, 100));
  }
  void TearDown() override {
    root.reset();
    objects.clear();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // An object at the point with a render box of the given half-extents.
  Object Add(const D3DXVECTOR3& at, float half = 1.0f) {
    Object o = new CPGameObject("rock");
    o->shadow = false;
    o->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(half, half, half)));
    o->SetPosition(at);
    o->UpdateTransform();
    objects.push_back(o);
    return o;
  }

  static void ForEachLeaf(const CPQuadTreeNode& node, const std::function<void(const CPQuadTreeNode&)>& f) {
    if (node.IsLeaf()) return f(node);
    for (int i = 0; i < CPQuadTreeNode::kChildCount; ++i) {
      ASSERT_NE(node.GetChild(i), nullptr);
      ForEachLeaf(*node.GetChild(i), f);
    }
  }
  static int LeafCount(const CPQuadTreeNode& node) {
    int n = 0;
    ForEachLeaf(node, [&](const CPQuadTreeNode&) { ++n; });
    return n;
  }
  static int ObjectCount(const CPQuadTreeNode& node) {
    int n = 0;
    ForEachLeaf(node, [&](const CPQuadTreeNode& leaf) { n += static_cast<int>(leaf.GetObjects().size()); });
    return n;
  }

  // A camera at the eye looking at the target (z up unless given), seeing
  // a narrow cone far enough for the whole level.
  static void Aim(CPPerspectiveCamera& camera, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                  const D3DXVECTOR3& up = D3DXVECTOR3(0, 0, 1), float fieldOfView = 0.3f) {
    camera.m_vEye = eye;
    camera.m_vTarget = target;
    camera.m_vUp = up;
    camera.m_fFieldOfView = fieldOfView;
    camera.m_fNear = 1.0f;
    camera.m_fFar = 5000.0f;
    camera.m_bProjectionChanged = camera.m_bViewChanged = true;
    camera.Update();
  }

  std::unique_ptr<CPQuadTreeNode> root;
  CPQuadTreeNode::ObjectList objects;
};

TEST_F(LevelQuadTree, TheDepthSettingGivesFourToThePowerOfItLeaves) {
  struct Case {
    int levels;
    int objectCount;
    int leaves;
  };
  for (const Case& c :
       {Case{0, 2, 1}, Case{1, 0, 4}, Case{1, 3, 4}, Case{2, 0, 16}, Case{2, 5, 16}, Case{-3, 2, 1}}) {
    SCOPED_TRACE(c.levels);
    cfg::quadlevels = c.levels;
    objects.clear();
    for (int i = 0; i < c.objectCount; ++i) Add(D3DXVECTOR3(10.0f + 100.0f * i, 17.0f, 0));
    CPQuadTreeNode node;
    node.SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1500, 1500, 100));
    node.Build(objects, 0);
    EXPECT_EQ(LeafCount(node), c.leaves);
    EXPECT_EQ(ObjectCount(node), c.objectCount);
    // An inner node keeps no objects.
    if (!node.IsLeaf()) {
      EXPECT_TRUE(node.GetObjects().empty());
    }
  }
}

TEST_F(LevelQuadTree, ADepthBeyondTheBoundIsLoggedAndBuiltAsTheBound) {
  constexpr int kMax = CPQuadTreeNode::kMaxDepth;
  // The bound itself is built as set; from one more on (the first of which
  // a tree without the bound could still build, four times over) the tree
  // stops at the bound.
  for (int levels : {kMax, kMax + 1, 16}) {
    SCOPED_TRACE(levels);
    cfg::quadlevels = levels;
    objects.clear();
    const Object rock = Add(D3DXVECTOR3(10, 17, 0));
    CPQuadTreeNode node;
    node.SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1500, 1500, 100));
    testing::internal::CaptureStderr();
    node.Build(objects, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    int depth = 0;
    for (const CPQuadTreeNode* n = &node; !n->IsLeaf(); n = n->GetChild(0)) ++depth;
    ASSERT_EQ(depth, kMax);
    EXPECT_EQ(ObjectCount(node), 1);
    if (levels == kMax) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find("quadlevels " + std::to_string(levels) + " of config.cfg"), std::string::npos)
          << log;
      EXPECT_NE(log.find("built " + std::to_string(kMax) + " deep"), std::string::npos) << log;
    }
  }
}

TEST_F(LevelQuadTree, ObjectsGoToTheFirstQuadrantThatStrictlyContainsThem) {
  cfg::quadlevels = 1;
  Object q0 = Add(D3DXVECTOR3(-700, -700, 0));
  Object q1 = Add(D3DXVECTOR3(700, 700, 0));
  Object q2 = Add(D3DXVECTOR3(700, -700, 0));
  Object q3 = Add(D3DXVECTOR3(-700, 700, 0));
  // Left out: on a dividing line, on the outer border, at height +-100.
  for (const D3DXVECTOR3& p :
       {D3DXVECTOR3(0, 300, 0), D3DXVECTOR3(300, 0, 0), D3DXVECTOR3(1500, 300, 0), D3DXVECTOR3(300, 300, 100),
        D3DXVECTOR3(300, 300, -100), D3DXVECTOR3(300, 300, 150)})
    Add(p);
  Object high = Add(D3DXVECTOR3(300, 300, 99.9f));
  root->Build(objects, 0);

  const Object expected[4][2] = {{q0, nullptr}, {q1, high}, {q2, nullptr}, {q3, nullptr}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& list = root->GetChild(i)->GetObjects();
    const size_t count = expected[i][1] ? 2u : 1u;
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list[0].Get(), expected[i][0].Get());
    if (count == 2) {
      EXPECT_EQ(list[1].Get(), expected[i][1].Get());
    }
  }
}

TEST_F(LevelQuadTree, LeafBoxesAreTheirObjectsRenderBoxesAndInnerBoxesTheirUnion) {
  cfg::quadlevels = 2;
  // A wide object near the centre of quadrant 1's first grandchild reaches
  // beyond the quadrant.
  Add(D3DXVECTOR3(300, 300, 0), 400.0f);
  Add(D3DXVECTOR3(360, 330, 10), 5.0f);
  root->Build(objects, 0);

  const CPQuadTreeNode* leaf = root->GetChild(1)->GetChild(0);
  ASSERT_EQ(leaf->GetObjects().size(), 2u);
  const CPBoundingBox* box = leaf->GetBox();
  EXPECT_FLOAT_EQ(box->minimum.x, -100);
  EXPECT_FLOAT_EQ(box->maximum.x, 700);
  EXPECT_FLOAT_EQ(box->maximum.z, 400);
  EXPECT_FLOAT_EQ(box->centre.x, 300);
  EXPECT_FLOAT_EQ(box->halfExtents.x, 400);

  // An empty leaf keeps its quadrant: quadrant 0 of quadrant 0.
  const CPBoundingBox* empty = root->GetChild(0)->GetChild(0)->GetBox();
  EXPECT_FLOAT_EQ(empty->centre.x, -1125);
  EXPECT_FLOAT_EQ(empty->centre.y, -1125);
  EXPECT_FLOAT_EQ(empty->halfExtents.x, 375);
  EXPECT_FLOAT_EQ(empty->halfExtents.z, 100);

  // Quadrant 1 grows down to the wide object's -100 and up to its 400.
  const CPBoundingBox* inner = root->GetChild(1)->GetBox();
  EXPECT_FLOAT_EQ(inner->minimum.x, -100);
  EXPECT_FLOAT_EQ(inner->maximum.x, 1500);
  EXPECT_FLOAT_EQ(inner->maximum.z, 400);
  EXPECT_FLOAT_EQ(root->GetBox()->minimum.x, -1500);
  EXPECT_FLOAT_EQ(root->GetBox()->maximum.z, 400);
}

TEST_F(LevelQuadTree, ALeafIsDrawnOnlyWithinTheDrawDistance) {
  CPSmartPtr<CPRender> render = new CPRender();
  cfg::quadlevels = 0;
  struct Case {
    float x;
    int drawn;
  };
  for (const Case& c : {Case{199.9f, 1}, Case{200.0f, 0}, Case{-150.0f, 1}}) {
    SCOPED_TRACE(c.x);
    objects.clear();
    Add(D3DXVECTOR3(c.x, 0, 0));
    CPQuadTreeNode leaf;
    leaf.SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1500, 1500, 100));
    leaf.Build(objects, 0);
    CPPerspectiveCamera camera;
    Aim(camera, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    render->ResetObjectsDrawn();
    leaf.Draw(camera);  // the root is entered whatever the camera sees
    EXPECT_EQ(render->GetObjectsDrawn(), c.drawn);
  }
}

TEST_F(LevelQuadTree, OnlyLeavesTheCameraSeesAreCountedHiddenObjectsIncluded) {
  CPSmartPtr<CPRender> render = new CPRender();
  cfg::quadlevels = 1;
  cfg::distance = 3000;
  Add(D3DXVECTOR3(700, 700, 0));
  Add(D3DXVECTOR3(710, 690, 0))->visible = false;
  Add(D3DXVECTOR3(-700, -700, 0));
  Add(D3DXVECTOR3(700, -700, 0));
  root->Build(objects, 0);

  // From far out on the diagonal, looking back at quadrant 1 only.
  CPPerspectiveCamera camera;
  Aim(camera, D3DXVECTOR3(2000, 2000, 50), D3DXVECTOR3(700, 700, 0));
  root->Draw(camera);
  EXPECT_EQ(render->GetObjectsDrawn(), 2);

  // Looking at the middle from high above sees every quadrant.
  render->ResetObjectsDrawn();
  Aim(camera, D3DXVECTOR3(0, 0, 2500), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), 1.5f);
  root->Draw(camera);
  EXPECT_EQ(render->GetObjectsDrawn(), 4);
}

}  // namespace
