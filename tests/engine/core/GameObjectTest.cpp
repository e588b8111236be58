/*
 * Tests CPGameObject, a tree of objects in which each world matrix is the object's local matrix
 * times its parent's world matrix, computed when the root is placed. World-space geometry,
 * bounding boxes, segment and point queries, animations, scene membership, scripts and cloning all
 * build on those matrices. Objects are reference counted through CPSmartPtr and freed in later
 * CollectGarbage passes. The fixture owns a CPKernel that runs animation tasks. On teardown it
 * deletes the kernel and collects until nothing is pending. Helpers build matrices, vertices with
 * recognisable extra fields, collision boxes and a three-key translation animation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/script/PLuaScript.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

namespace {

// These wrappers return matrices as values, so they can be multiplied inline and stored in test
// parameters.
D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  gfx::D3DXMatrixTranslation(&m, x, y, z);
  return m;
}
D3DXMATRIX Scaling(float x, float y, float z) {
  D3DXMATRIX m;
  gfx::D3DXMatrixScaling(&m, x, y, z);
  return m;
}
D3DXMATRIX RotationZ(float angle) {
  D3DXMATRIX m;
  gfx::D3DXMatrixRotationZ(&m, angle);
  return m;
}

// All 16 entries are compared within 1e-5 because rotations leave rounding error, and a failure
// names the row and column.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5) << "row " << r << " col " << c;
}

// Every vertex gets fixed colours and texture coordinates derived from its position (u = x + 0.25,
// v = y + 0.5). Tests can then tell whether these fields came through a transform unchanged. The
// normal defaults to +z.
SPVertex Vertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1) {
  SPVertex v{};
  v.x = x, v.y = y, v.z = z;
  v.nx = nx, v.ny = ny, v.nz = nz;
  v.diffuse = 0xFF102030;
  v.specular = 0x80405060;
  v.u = x + 0.25f, v.v = y + 0.5f, v.u2 = 0.75f, v.v2 = 1.0f;
  return v;
}

// A unit collision box at the given model-space centre.
CPSmartPtr<CPObb> Part(float x, float y, float z, float half = 0.5f) {
  // The box is centred on the point in model space with equal half extents, so the default half of
  // 0.5 gives a unit cube.
  return CPSmartPtr<CPObb>(new CPObb(D3DXVECTOR4(x, y, z, 0), D3DXVECTOR4(half, half, half, 0)));
}

// Adds `step` to the first texture coordinate of every vertex.
class ShiftU : public CPTextureAnimation {
 public:
  explicit ShiftU(float step) : step(step) {}
  void Update(float) override {}
  void Apply(SPVertex* out, const SPVertex* in, int count) override {
    // applied counts calls, which lets tests see whether WriteGeometry ran the animation.
    ++applied;
    for (int i = 0; i < count; ++i) {
      out[i] = in[i];
      out[i].u += step;
    }
  }
  // A clone copies only the step, so its call count starts again at zero.
  CPTextureAnimation* Clone() const override { return new ShiftU(step); }
  float step;
  int applied = 0;
};

// Three keys along x (0, 10, 20), a second each: one segment plays.
CPSmartPtr<CPPartAnimation> TwoStepAnimation(CPGameObject* target = nullptr) {
  // The keys sit at x 0, 10 and 20, one second apart. The tests see x 5 after half a second, which
  // is halfway along the first segment.
  CPSmartPtr<CPPartAnimation> a(new CPPartAnimation);
  a->target = target;
  a->SetKeys({Translation(0, 0, 0), Translation(10, 0, 0), Translation(20, 0, 0)}, {1, 1, 1});
  return a;
}

class GameObject : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_AppActive = true;
  }
  // The kernel is deleted first, and then every pending delete is collected. CollectAll also
  // checks that nothing is left pending.
  void TearDown() override {
    delete kernel;
    kernel = nullptr;
    CollectAll();
  }
  // Each collection frees one level of a tree.
  static void CollectAll() {
    // Eight passes bound the loop, and the expectation after it fails if anything is still
    // pending.
    for (int i = 0; i < 8 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
    EXPECT_TRUE(g_PendingDeletes.empty());
  }

  static CPSmartPtr<CPGameObject> Make(const std::string& name) {
    return CPSmartPtr<CPGameObject>(new CPGameObject(name));
  }
  // The returned pointer adds its own reference to the one held by the parent. Once it is dropped,
  // only the parent holds the child (see the last test).
  static CPSmartPtr<CPGameObject> AddChild(const CPSmartPtr<CPGameObject>& parent, const std::string& name) {
    auto child = Make(name);
    parent->AddChild(child);
    return child;
  }
  // Counts how many times the task appears in the kernel's active list, so tests can tell a task
  // added once from one added twice.
  int Listed(const CPTask* task) const {
    int n = 0;
    for (const auto& t : kernel->GetActiveTasks()) n += t.Get() == task;
    return n;
  }

  // Tests that delete the kernel early set this pointer to null, which makes the delete in
  // TearDown do nothing.
  CPKernel* kernel = new CPKernel;
};

TEST_F(GameObject, StartsUnplacedWithIdentityMatricesAndDefaultFlags) {
  auto o = Make("ship");
  EXPECT_EQ(o->GetSize(), 408);
  EXPECT_EQ(o->GetDescription(), "CPRenderObject - ship");
  EXPECT_TRUE(gfx::D3DXMatrixIsIdentity(&o->localMatrix));
  EXPECT_TRUE(gfx::D3DXMatrixIsIdentity(&o->parentMatrix));
  EXPECT_TRUE(gfx::D3DXMatrixIsIdentity(&o->worldMatrix));
  EXPECT_TRUE(o->visible && o->staticGeometry && o->collision);
  EXPECT_FALSE(o->placed || o->verticesFixed || o->mirrored || o->IsInScene() || o->HasAnimations());

  // Nothing happens until the object is placed.
  o->localMatrix = Translation(1, 2, 3);
  // An unplaced object ignores UpdateTransform, so its world matrix stays identity despite the new
  // local matrix.
  o->UpdateTransform();
  EXPECT_TRUE(gfx::D3DXMatrixIsIdentity(&o->worldMatrix));
}

// ---- hierarchy and placement ----------------------------------------------------

TEST_F(GameObject, WorldMatrixIsLocalTimesParentDownTheHierarchy) {
  auto root = Make("root");
  auto child = AddChild(root, "child");
  auto grandchild = AddChild(child, "grandchild");
  EXPECT_EQ(child->parent, root.Get());
  child->localMatrix = Translation(1, 0, 0);
  grandchild->localMatrix = Scaling(2, 2, 2) * Translation(0, 3, 0);
  // verticesFixed is set here so the test can show that placing the root clears it down the tree.
  child->verticesFixed = grandchild->verticesFixed = true;

  // With row vectors the left factor applies first: a quarter turn about z, then a move of 10
  // along x.
  const D3DXMATRIX rootLocal = RotationZ(gfx::D3DX_PI / 2) * Translation(10, 0, 0);
  root->Place(rootLocal);

  ExpectMatrixNear(root->worldMatrix, rootLocal);
  ExpectMatrixNear(child->parentMatrix, root->worldMatrix);
  ExpectMatrixNear(child->worldMatrix, child->localMatrix * root->worldMatrix);
  ExpectMatrixNear(grandchild->worldMatrix, grandchild->localMatrix * child->worldMatrix);
  EXPECT_TRUE(child->placed && grandchild->placed);
  EXPECT_FALSE(child->verticesFixed || grandchild->verticesFixed);

  // The child's origin: (1, 0, 0) turned a quarter about z, then moved by 10 in x.
  EXPECT_NEAR(child->worldMatrix._41, 10, 1e-5);
  // (1, 0, 0) turns to (0, 1, 0), and the move adds 10 in x, giving (10, 1, 0).
  EXPECT_NEAR(child->worldMatrix._42, 1, 1e-5);
  // The grandchild's: (0, 3, 0) from the child, turned to (-3, 0, 0).
  EXPECT_NEAR(grandchild->worldMatrix._41, 7, 1e-5);
  // (-3, 0, 0) plus the child's origin (10, 1, 0) gives (7, 1, 0).
  EXPECT_NEAR(grandchild->worldMatrix._42, 1, 1e-5);
}

TEST_F(GameObject, BoundingBoxCoversThePartsAndTheChildren) {
  auto root = Make("root");
  root->parts.push_back(Part(0, 0, 0));
  auto child = AddChild(root, "child");
  child->parts.push_back(Part(0, 0, 0, 1));
  child->localMatrix = Translation(5, 0, 0);
  root->Place(Translation(0, 10, 0));

  // A part takes its orientation from the object, and a pure translation leaves it identity.
  EXPECT_TRUE(gfx::D3DXMatrixIsIdentity(&root->parts[0]->orientation));
  EXPECT_EQ(root->parts[0]->GetWorldMin(), D3DXVECTOR3(-0.5f, 9.5f, -0.5f));
  EXPECT_EQ(child->boundingBox.minimum, D3DXVECTOR3(4, 9, -1));
  // The root part spans -0.5..0.5 in x and 9.5..10.5 in y. The child part, with half extent 1 at
  // (5, 10, 0), spans 4..6 and 9..11. Their union is the box from (-0.5, 9, -1) to (6, 11, 1),
  // whose centre is (2.75, 10, 0) and whose half extents are (3.25, 1, 1).
  EXPECT_EQ(root->boundingBox.minimum, D3DXVECTOR3(-0.5f, 9, -1));
  EXPECT_EQ(root->boundingBox.maximum, D3DXVECTOR3(6, 11, 1));
  EXPECT_EQ(root->boundingBox.centre, D3DXVECTOR3(2.75f, 10, 0));
  EXPECT_EQ(root->boundingBox.halfExtents, D3DXVECTOR3(3.25f, 1, 1));

  // Without parts of its own only the children's boxes count.
  root->parts.clear();
  // UpdateTransform recomputes the box, which now comes only from the child.
  root->UpdateTransform();
  EXPECT_EQ(root->boundingBox.minimum, child->boundingBox.minimum);
  EXPECT_EQ(root->boundingBox.maximum, child->boundingBox.maximum);
}

// name becomes the suffix of the test's name, and mirrored is the flag expected after placing with
// local.
struct MirrorCase {
  const char* name;
  D3DXMATRIX local;
  bool mirrored;
};

class Mirroring : public GameObject, public ::testing::WithParamInterface<MirrorCase> {};

// One triangle (0, 1, 2) and a second (3, 4, 5); a mirrored object writes
// them turned, so they keep facing the camera.
TEST_P(Mirroring, TurnsTheTrianglesOfMirroredObjects) {
  const MirrorCase& c = GetParam();
  auto o = Make("o");
  for (int i = 0; i < 6; ++i) o->modelVertices.push_back(Vertex(float(i), 0, 0));
  o->worldVertices = o->modelVertices;
  o->indices = {0, 1, 2, 3, 4, 5};
  o->Place(c.local);
  EXPECT_EQ(o->mirrored, c.mirrored);

  std::vector<SPVertex> v(6);
  std::vector<uint16_t> idx(6);
  o->WriteGeometry(v.data(), idx.data(), 100);
  // The base index 100 is added to every index. A mirrored object swaps the last two indices of
  // each triangle.
  const std::vector<uint16_t> expected = c.mirrored ? std::vector<uint16_t>{100, 102, 101, 103, 105, 104}
                                                    : std::vector<uint16_t>{100, 101, 102, 103, 104, 105};
  EXPECT_EQ(idx, expected);
}

// The flag follows the sign of the placement's determinant. One flipped axis makes it negative,
// while two flips cancel. A flat scale with determinant 0 does not count as mirrored. Scaling(1,
// 1, -2) has determinant -2, and the translation does not change it.
INSTANTIATE_TEST_SUITE_P(Determinant, Mirroring,
                         ::testing::Values(MirrorCase{"Identity", Translation(0, 0, 0), false},
                                           MirrorCase{"OneAxisFlipped", Scaling(-1, 1, 1), true},
                                           MirrorCase{"TwoAxesFlipped", Scaling(-1, -1, 1), false},
                                           MirrorCase{"FlatZeroDeterminant", Scaling(0, 1, 1), false},
                                           MirrorCase{"FlippedAndMoved",
                                                      Scaling(1, 1, -2) * Translation(3, 4, 5), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The child's world matrix includes the parent's flip, so the child is mirrored without a flip of
// its own.
TEST_F(GameObject, AChildOfAMirroredParentIsMirroredToo) {
  auto root = Make("root");
  auto child = AddChild(root, "child");
  root->Place(Scaling(1, -1, 1));
  EXPECT_TRUE(root->mirrored);
  EXPECT_TRUE(child->mirrored);
}

// ---- geometry in world space ---------------------------------------------------------

TEST_F(GameObject, WritesVerticesInWorldSpaceKeepingTheRestOfTheRecord) {
  auto o = Make("o");
  o->modelVertices = {Vertex(1, 0, 0, 1, 0, 0), Vertex(0, 2, 0, 0, 1, 0)};
  o->worldVertices = o->modelVertices;
  o->worldVertices[1].diffuse = 0xFFABCDEF;  // what the world array holds stays
  o->indices = {0, 1, 0};
  // The placement scales by 2, turns a quarter about z, and then moves by (10, 20, 30).
  o->Place(Scaling(2, 2, 2) * RotationZ(gfx::D3DX_PI / 2) * Translation(10, 20, 30));

  std::vector<SPVertex> v(2);
  std::vector<uint16_t> idx(3);
  o->WriteGeometry(v.data(), idx.data(), 0);
  // (1, 0, 0): scaled to (2, 0, 0), turned to (0, 2, 0), moved.
  EXPECT_NEAR(v[0].x, 10, 1e-5);
  EXPECT_NEAR(v[0].y, 22, 1e-5);
  EXPECT_NEAR(v[0].z, 30, 1e-5);
  // Normals are turned and scaled, not moved and not renormalised.
  EXPECT_NEAR(v[0].nx, 0, 1e-5);
  EXPECT_NEAR(v[0].ny, 2, 1e-5);
  EXPECT_NEAR(v[0].nz, 0, 1e-5);
  // (0, 2, 0) scales to (0, 4, 0), turns to (-4, 0, 0) and moves to (6, 20, 30).
  EXPECT_NEAR(v[1].x, 6, 1e-5);
  EXPECT_NEAR(v[1].y, 20, 1e-5);
  // The normal (0, 1, 0) scales to (0, 2, 0) and turns to (-2, 0, 0).
  EXPECT_NEAR(v[1].nx, -2, 1e-5);
  EXPECT_EQ(v[0].diffuse, 0xFF102030u);
  EXPECT_EQ(v[1].diffuse, 0xFFABCDEFu);
  EXPECT_EQ(v[0].specular, 0x80405060u);
  // The texture coordinates of vertex 1 are 0 + 0.25 and 2 + 0.5, taken from its model position
  // and untouched by the transform.
  EXPECT_EQ(v[1].u, 0.25f);
  EXPECT_EQ(v[1].v, 2.5f);
  EXPECT_EQ(v[1].u2, 0.75f);
  // The model stays in model space.
  EXPECT_EQ(o->modelVertices[0].x, 1);
  EXPECT_EQ(o->GetVertexCount(), 2);
  EXPECT_EQ(o->GetIndexCount(), 3);
}

// Each index is added to the base in 16 bits, so 65530 + 10 = 65540 wraps to 4.
TEST_F(GameObject, IndicesAddTheBaseIndexWrappingAt65536) {
  auto o = Make("o");
  for (int i = 0; i < 11; ++i) o->modelVertices.push_back(Vertex(0, 0, 0));
  o->worldVertices = o->modelVertices;
  o->indices = {0, 5, 10};
  o->Place(Translation(0, 0, 0));
  uint16_t idx[3];
  std::vector<SPVertex> v(11);
  o->WriteGeometry(v.data(), idx, 65530);
  EXPECT_EQ(idx[0], 65530);
  EXPECT_EQ(idx[1], 65535);
  EXPECT_EQ(idx[2], 4);
}

// While verticesFixed is set, WriteGeometry copies worldVertices as they stand. A new placement
// clears the flag, so the model vertex (1, 1, 1) is moved by 100 to x 101.
TEST_F(GameObject, FixedVerticesAreWrittenAsTheyStand) {
  auto o = Make("o");
  o->modelVertices = {Vertex(1, 1, 1)};
  o->worldVertices = {Vertex(7, 8, 9)};
  o->indices = {0, 0, 0};
  o->Place(Translation(100, 0, 0));
  o->verticesFixed = true;
  SPVertex v;
  uint16_t idx[3];
  o->WriteGeometry(&v, idx, 0);
  EXPECT_EQ(v.x, 7);
  // A placement clears the flag again.
  o->Place(Translation(100, 0, 0));
  o->WriteGeometry(&v, idx, 0);
  EXPECT_EQ(v.x, 101);
}

// With no vertices, WriteGeometry leaves both output buffers untouched even though indices exist.
TEST_F(GameObject, AnObjectWithoutVerticesWritesNothing) {
  auto o = Make("o");
  o->indices = {0, 1, 2};
  o->Place(Translation(0, 0, 0));
  SPVertex v = Vertex(5, 5, 5);
  uint16_t idx[3] = {9, 9, 9};
  o->WriteGeometry(&v, idx, 0);
  EXPECT_EQ(v.x, 5);
  EXPECT_EQ(idx[0], 9);
}

TEST_F(GameObject, TextureAnimationsRewriteTheWorldVerticesInOrder) {
  auto o = Make("o");
  o->modelVertices = {Vertex(0, 0, 0), Vertex(1, 0, 0)};
  o->worldVertices = o->modelVertices;
  o->indices = {0, 1, 1};
  auto* first = new ShiftU(1.0f);
  auto* second = new ShiftU(10.0f);
  o->textureAnimations.emplace_back(first);
  o->textureAnimations.emplace_back(second);
  o->Place(Translation(0, 0, 0));

  std::vector<SPVertex> v(2);
  uint16_t idx[3];
  o->WriteGeometry(v.data(), idx, 0);  // the flag is off: a plain copy
  EXPECT_EQ(v[1].u, 1.25f);
  EXPECT_EQ(first->applied, 0);

  o->textureAnimationsOn = true;
  o->WriteGeometry(v.data(), idx, 0);
  // Vertex 0 has u 0.25, plus 1 from the first animation and 10 from the second, so both shifts
  // reached the output.
  EXPECT_EQ(v[0].u, 11.25f);
  EXPECT_EQ(v[1].u, 12.25f);
  EXPECT_EQ(o->worldVertices[1].u, 1.25f);  // the source is left alone
  EXPECT_EQ(first->applied, 1);
  EXPECT_EQ(second->applied, 1);
}

TEST_F(GameObject, CollectObjectsListsParentsBeforeChildrenDepthFirst) {
  auto root = Make("root");
  auto a = AddChild(root, "a");
  AddChild(a, "a1");
  AddChild(root, "b");
  CPGameObject::ObjectList list;
  root->CollectObjects(list);
  std::vector<std::string> names;
  for (const auto& o : list) names.push_back(o->name);
  EXPECT_EQ(names, (std::vector<std::string>{"root", "a", "a1", "b"}));
  // The list's references come on top of the test's own one.
  EXPECT_EQ(root->GetRefCount(), 2);  // the list holds its own references
}

// ---- queries -------------------------------------------------------------------------------

class Queries : public GameObject {
 protected:
  // root (part at x 10) with child (part at x 20), both placed.
  void SetUp() override {
    // Root and child parts are both placed at the origin of their objects. The root is placed at x
    // 10 and the child is moved another 10, putting the parts at x 10 and x 20.
    GameObject::SetUp();
    root->parts.push_back(Part(0, 0, 0));
    child->parts.push_back(Part(0, 0, 0));
    child->localMatrix = Translation(10, 0, 0);
    root->Place(Translation(10, 0, 0));
  }
  // The members are cleared before the base TearDown, so CollectAll can free the whole tree.
  void TearDown() override {
    root = child = nullptr;
    GameObject::TearDown();
  }
  // The segment starts at (fromX, 0.1, 0.2) and runs along +x. distance holds its length on input
  // and the hit distance after a hit.
  static CPRayQuery AlongX(float fromX, float length) {
    CPRayQuery q;
    q.origin = D3DXVECTOR3(fromX, 0.1f, 0.2f);
    q.direction = D3DXVECTOR3(1, 0, 0);
    q.distance = length;
    return q;
  }
  CPSmartPtr<CPGameObject> root = Make("root");
  CPSmartPtr<CPGameObject> child = AddChild(root, "child");
};

TEST_F(Queries, ASegmentHitsTheNearestPartAndReportsItsRoot) {
  auto q = AlongX(0, 100);
  EXPECT_TRUE(root->IntersectSegment(q));
  // Boxes report the face the ray leaves through: the root's box at 10.5.
  EXPECT_EQ(q.hitObject, root);
  EXPECT_EQ(q.hitRoot, root);
  // The distance is measured to the exit face at x 10.5, not to the entry at 9.5, and hitPlane.a
  // is -1.
  EXPECT_NEAR(q.distance, 10.5f, 1e-5);
  EXPECT_FLOAT_EQ(q.hitPlane.a, -1);

  auto further = AlongX(15, 100);
  EXPECT_TRUE(root->IntersectSegment(further));
  EXPECT_EQ(further.hitObject, child);
  EXPECT_EQ(further.hitRoot, root);  // no script on the way: the top of the tree
  // Starting from 15, the root's box is behind the segment. The child's box is left at x 20.5,
  // which is 5.5 away.
  EXPECT_NEAR(further.distance, 5.5f, 1e-5);
}

TEST_F(Queries, TheHitRootIsTheNearestScriptedAncestor) {
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  child->SetScript(script);
  auto q = AlongX(15, 100);
  EXPECT_TRUE(root->IntersectSegment(q));
  // The child has a script, so it is reported as hitRoot instead of the top of the tree, and
  // GetRoot gives the same object.
  EXPECT_EQ(q.hitRoot, child);
  EXPECT_EQ(child->GetRoot(), child);
}

TEST_F(Queries, ASegmentTooShortForTheFarFaceMisses) {
  auto q = AlongX(0, 10.25f);  // reaches into the root's box, not through it
  EXPECT_FALSE(root->IntersectSegment(q));
  EXPECT_EQ(q.hitObject, nullptr);
  // A miss leaves distance at the segment's length.
  EXPECT_EQ(q.distance, 10.25f);
}

// Turning off collision on the root hides its children from queries that start at the root. The
// child queried directly is still found.
TEST_F(Queries, WithoutCollisionTheObjectAndItsChildrenAreMissed) {
  root->collision = false;
  auto q = AlongX(15, 100);
  EXPECT_FALSE(root->IntersectSegment(q));
  EXPECT_FALSE(root->ContainsPoint({20, 0, 0}));
  EXPECT_TRUE(child->ContainsPoint({20, 0, 0}));
}

TEST_F(Queries, AnObjectWithoutPartsIsHitOnlyThroughItsChildren) {
  root->parts.clear();
  root->UpdateTransform();
  auto q = AlongX(0, 100);
  EXPECT_TRUE(root->IntersectSegment(q));
  EXPECT_EQ(q.hitObject, child);
  // (10, 0, 0) was inside the root's own part, which is now gone, while the child's part at 20
  // still counts.
  EXPECT_FALSE(root->ContainsPoint({10, 0, 0}));
  EXPECT_TRUE(root->ContainsPoint({20, 0, 0}));

  auto lone = Make("lone");
  lone->Place(Translation(0, 0, 0));
  auto q2 = AlongX(-5, 100);
  // An object with neither parts nor children is never hit and contains no point.
  EXPECT_FALSE(lone->IntersectSegment(q2));
  EXPECT_FALSE(lone->ContainsPoint({0, 0, 0}));
}

TEST_F(Queries, PointsInsideAPartOrAChildAreContained) {
  EXPECT_TRUE(root->ContainsPoint({10.2f, 0.1f, 0}));
  EXPECT_TRUE(root->ContainsPoint({19.8f, 0, 0.4f}));
  EXPECT_FALSE(root->ContainsPoint({15, 0, 0}));  // inside the bounding box, between the parts
  // A y of 3 lies outside the part's half extent of 0.5.
  EXPECT_FALSE(root->ContainsPoint({10, 3, 0}));
}

// ---- animations and scene membership -----------------------------------------------------

TEST_F(GameObject, AnIdleAnimationBecomesCurrentAndLoops) {
  // Adding any animation makes the object non-static. Only an animation named "idle" becomes
  // current and is set to loop.
  auto o = Make("o");
  auto walk = TwoStepAnimation();
  auto idle = TwoStepAnimation();
  o->AddAnimation("walk", walk);
  EXPECT_TRUE(o->HasAnimations());
  EXPECT_FALSE(o->staticGeometry);
  EXPECT_EQ(o->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(walk->loop);
  o->AddAnimation("idle", idle);
  EXPECT_EQ(o->GetCurrentAnimation(), idle);
  EXPECT_TRUE(idle->loop);

  // A second animation of the same name replaces the first.
  auto walk2 = TwoStepAnimation();
  // Adding under an existing name replaces the entry.
  o->AddAnimation("walk", walk2);
  EXPECT_EQ(*o->GetAnimations().Find("walk"), walk2);
  // The object has released the old "walk", so only the test's reference remains.
  EXPECT_EQ(walk->GetRefCount(), 1);
}

// A child's animation runs at its parent's priority plus one, here 300 and 301.
TEST_F(GameObject, AddToSceneStartsTheCurrentAnimationOnceAndTheChildrenOneLater) {
  auto o = Make("o");
  auto child = AddChild(o, "child");
  auto idle = TwoStepAnimation();
  auto childIdle = TwoStepAnimation();
  o->AddAnimation("idle", idle);
  child->AddAnimation("idle", childIdle);

  o->AddToScene(300);
  EXPECT_TRUE(o->IsInScene() && child->IsInScene());
  EXPECT_EQ(Listed(idle.Get()), 1);
  EXPECT_EQ(idle->GetPriority(), 300);
  EXPECT_EQ(childIdle->GetPriority(), 301);

  o->AddToScene(300);  // already in: nothing again
  EXPECT_EQ(Listed(idle.Get()), 1);

  // Leaving the scene marks both animations dead at once. The kernel removes dead tasks from its
  // active list on its next pass.
  o->RemoveFromScene();
  EXPECT_FALSE(o->IsInScene() || child->IsInScene());
  EXPECT_TRUE(idle->IsDead());
  EXPECT_TRUE(childIdle->IsDead());
  kernel->RunPass();
  EXPECT_EQ(Listed(idle.Get()), 0);
  EXPECT_EQ(Listed(childIdle.Get()), 0);
}

TEST_F(GameObject, SetAnimationRestartsTheNamedAnimationForTheWholeTree) {
  auto o = Make("o");
  auto child = AddChild(o, "child");
  auto walk = TwoStepAnimation(o.Get());
  auto childWalk = TwoStepAnimation(child.Get());
  o->AddAnimation("walk", walk);
  child->AddAnimation("walk", childWalk);

  o->SetAnimation("walk");  // not in the scene: selected, not started
  EXPECT_EQ(o->GetCurrentAnimation(), walk);
  EXPECT_EQ(child->GetCurrentAnimation(), childWalk);
  EXPECT_EQ(Listed(walk.Get()), 0);

  o->AddToScene(20);
  g_FrameDelta = 0.5f;
  kernel->RunPass();
  // Half a second into the segment from 0 to 10 gives x 5.
  EXPECT_NEAR(o->localMatrix._41, 5, 1e-5);

  o->SetAnimation("walk");  // in the scene: from the start, at priority 150
  EXPECT_EQ(walk->GetTime(), 0.0f);
  EXPECT_EQ(walk->GetPriority(), 150);
  EXPECT_EQ(childWalk->GetPriority(), 150);
  EXPECT_EQ(Listed(walk.Get()), 1);  // still listed once: it runs once per pass
  g_FrameDelta = 0.25f;
  kernel->RunPass();
  // After the restart from time 0, a quarter second gives x 2.5 for the child as well.
  EXPECT_NEAR(o->localMatrix._41, 2.5f, 1e-5);
  EXPECT_NEAR(child->localMatrix._41, 2.5f, 1e-5);

  o->SetAnimation("missing");  // stops the old one and runs none, also below
  EXPECT_EQ(o->GetCurrentAnimation(), nullptr);
  EXPECT_EQ(child->GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(walk->IsDead());
  EXPECT_TRUE(childWalk->IsDead());
  EXPECT_EQ(o->GetAnimations().Find("missing"), nullptr);
  kernel->RunPass();
  EXPECT_EQ(Listed(walk.Get()), 0);
  // g_FrameDelta is global, so it is reset before the object leaves the scene.
  g_FrameDelta = 0.0f;
  o->RemoveFromScene();
}

// The script on the child clears staticGeometry for the child and the grandchild but not for the
// parent. The child holds one reference to the script besides the test's.
TEST_F(GameObject, SetScriptClearsStaticGeometryOfTheSubtreeAndHoldsTheScript) {
  auto o = Make("o");
  auto child = AddChild(o, "child");
  auto grandchild = AddChild(child, "grandchild");
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  child->SetScript(script);
  EXPECT_TRUE(o->staticGeometry);
  EXPECT_FALSE(child->staticGeometry || grandchild->staticGeometry);
  EXPECT_EQ(script->GetRefCount(), 2);
  EXPECT_EQ(child->GetScript(), script);

  o->SetScript(nullptr);
  EXPECT_EQ(o->GetScript(), nullptr);
  // Clearing the script does not set staticGeometry back to true.
  EXPECT_FALSE(o->staticGeometry);
}

// A screen still up when the game ends outlives the script manager and
// every other holder of its script: leaving the scene as it goes must not
// reach a freed script.
TEST_F(GameObject, AnObjectInTheSceneKeepsItsScriptUntilItGoes) {
  auto o = Make("screen");
  {
    CPSmartPtr<CPLuaScript> script(new CPLuaScript);
    o->SetScript(script);
  }
  ASSERT_NE(o->GetScriptPointer(), nullptr);
  // Once the inner scope ends, the object is the script's only holder.
  EXPECT_EQ(o->GetScriptPointer()->GetRefCount(), 1);
  o->AddToScene(100);
  o->Release();  // the reference taken for the script
  // Deleting the kernel first leaves the object as the last thing alive that refers to the script
  // when it leaves the scene.
  delete kernel;
  kernel = nullptr;
  CollectAll();
  o = nullptr;  // leaves the scene: "delete_object" goes to the stopped script
  CollectAll();
}

// ---- cloning -------------------------------------------------------------------------------

TEST_F(GameObject, ACloneIsAnIndependentCopyThatSharesMaterialAndScript) {
  CPSmartPtr<CPMaterial> material(new CPMaterial(3, nullptr, nullptr));
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  auto proto = Make("enemy");
  proto->modelVertices = {Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(0, 0, 1)};
  proto->worldVertices = proto->modelVertices;
  proto->indices = {0, 1, 2};
  proto->SetMaterial(material);
  proto->parts.push_back(Part(0, 0, 0));
  proto->AddAnimation("idle", TwoStepAnimation());
  proto->AddAnimation("die", TwoStepAnimation());
  auto gun = AddChild(proto, "gun");
  gun->parts.push_back(Part(1, 0, 0));
  gun->localMatrix = Translation(0, 2, 0);
  proto->textureAnimationsOn = true;
  proto->textureAnimations.emplace_back(new ShiftU(3));
  proto->SetScript(script);
  proto->visible = false;
  proto->collision = false;
  proto->param = "boss";
  // The placement is mirrored and moved, so the test can check that the clone copies the world
  // matrix and the mirrored flag.
  proto->Place(Scaling(-1, 1, 1) * Translation(5, 0, 0));
  proto->AddToScene(100);
  proto->Release();  // the reference taken for the script

  auto clone = Make("other");
  clone->CloneFrom(proto);

  EXPECT_EQ(clone->name, "enemy");
  EXPECT_EQ(clone->GetScriptPointer(), script.Get());
  EXPECT_EQ(clone->GetMaterial(), material);
  // The prototype, the clone and the test each hold the material, which makes three references.
  EXPECT_EQ(material->GetRefCount(), 3);
  EXPECT_FALSE(clone->visible);
  EXPECT_FALSE(clone->staticGeometry);
  EXPECT_TRUE(clone->mirrored);
  EXPECT_TRUE(clone->collision);  // constructor values
  // Neither param nor scene membership is copied, although placement is.
  EXPECT_TRUE(clone->param.empty());
  EXPECT_FALSE(clone->IsInScene());
  EXPECT_TRUE(clone->placed);
  ExpectMatrixNear(clone->worldMatrix, proto->worldMatrix);

  // Own boxes, animations, children and texture animations.
  ASSERT_EQ(clone->parts.size(), 1u);
  // Parts are copied into new boxes, not shared.
  EXPECT_NE(clone->parts[0], proto->parts[0]);
  EXPECT_EQ(clone->boundingBox.minimum, proto->boundingBox.minimum);
  EXPECT_EQ(clone->boundingBox.maximum, proto->boundingBox.maximum);
  auto idle = clone->GetCurrentAnimation();
  ASSERT_TRUE(idle);
  EXPECT_NE(idle, proto->GetCurrentAnimation());
  // Copied animations target the clone, not the prototype.
  EXPECT_EQ(idle->target, clone.Get());
  EXPECT_TRUE(idle->loop);
  EXPECT_EQ(idle->GetKeys().size(), 3u);
  EXPECT_TRUE(clone->HasAnimations());
  ASSERT_NE(clone->GetAnimations().Find("die"), nullptr);
  EXPECT_EQ((*clone->GetAnimations().Find("die"))->target, clone.Get());
  ASSERT_EQ(clone->children.size(), 1u);
  auto cloneGun = clone->children[0];
  EXPECT_NE(cloneGun, gun);
  EXPECT_EQ(cloneGun->name, "gun");
  EXPECT_EQ(cloneGun->parent, clone.Get());
  ExpectMatrixNear(cloneGun->worldMatrix, gun->worldMatrix);
  ASSERT_EQ(clone->textureAnimations.size(), 1u);
  EXPECT_NE(clone->textureAnimations[0].get(), proto->textureAnimations[0].get());
  EXPECT_TRUE(clone->textureAnimationsOn);

  // Changing the clone leaves the prototype alone.
  clone->modelVertices[0].x = 42;
  // Placing the clone and moving one of its parts leave the prototype's vertices, matrices, mirror
  // flag and gun part unchanged.
  clone->Place(Translation(0, 0, 0));
  cloneGun->parts[0]->worldMatrix = Translation(9, 9, 9);
  cloneGun->parts[0]->Update();
  EXPECT_EQ(proto->modelVertices[0].x, 1);
  EXPECT_NEAR(proto->worldMatrix._41, 5, 1e-6);
  EXPECT_TRUE(proto->mirrored);
  EXPECT_NEAR(gun->parts[0]->GetWorldMin().x, 3.5f, 1e-5);  // (1, 2, 0) mirrored and moved

  // The clone outlives its prototype.
  proto->RemoveFromScene();
  proto = nullptr;
  gun = nullptr;
  // Once the prototype and its gun are freed, the clone still writes its own geometry.
  CollectAll();
  std::vector<SPVertex> v(3);
  uint16_t idx[3];
  clone->WriteGeometry(v.data(), idx, 0);
  EXPECT_EQ(v[0].x, 42);
  // Vertex (1, 0, 0) has u 1.25, and the cloned ShiftU adds its step of 3.
  EXPECT_EQ(v[0].u, 1.25f + 3);
  cloneGun = nullptr;
  idle = nullptr;
  clone = nullptr;
  CollectAll();
  // After the clone is freed, only the test holds the material.
  EXPECT_EQ(material->GetRefCount(), 1);
}

// Freeing the parent queues the child, because the parent was its only holder, and clears the
// child's parent pointer. TearDown's collections free the child.
TEST_F(GameObject, ReleasingAnObjectFreesItsChildrenAndUnlinksThem) {
  auto o = Make("o");
  CPGameObject* child = AddChild(o, "child").Get();
  EXPECT_EQ(child->GetRefCount(), 1);
  o = nullptr;
  CollectGarbage();  // the parent
  ASSERT_EQ(g_PendingDeletes.size(), 1u);
  EXPECT_EQ(g_PendingDeletes[0], child);
  EXPECT_EQ(child->parent, nullptr);
}

}  // namespace
