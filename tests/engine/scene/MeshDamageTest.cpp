// The damage model of deformable meshes: welding vertices into groups,
// gathering groups into parts with boxes, and impacts on those boxes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/scene/PRenderObject.h"
#include "platform/win/Random.h"

using gfx::D3DXVECTOR3;

namespace {

using Object = CPSmartPtr<CPGameObject>;

// Runs each test as the launcher and restores the game program afterwards. Garbage is collected at
// most six times and stops early once nothing is pending, since objects freed in one round can
// release others in the next.
class MeshDamage : public ::testing::Test {
 protected:
  void SetUp() override { SetProgram(EProgram::Launcher); }
  void TearDown() override {
    SetProgram(EProgram::Game);
    for (int i = 0; i < 6 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }

  // A kind-0 object whose mesh has a vertex at each point.
  static Object Body(const std::string& name, std::initializer_list<D3DXVECTOR3> points) {
    // Each vertex gets normal (0,0,1) and colour 0x01020304, so a test can tell whether the damage
    // build or an impact rewrote it. worldVertices starts as a copy of modelVertices.
    Object o = new CPGameObject(name);
    o->kind = RENDER_PART_MESH;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    for (const D3DXVECTOR3& p : points)
      mesh->modelVertices.push_back(SPVertex{p.x, p.y, p.z, 0, 0, 1, 0x01020304, 0, 0, 0, 0, 0});
    mesh->worldVertices = mesh->modelVertices;
    o->renderPart = mesh.Get();
    return o;
  }
  // Sums the vertex references over every group of every part. A vertex listed twice is counted
  // twice.
  static size_t References(const CPRenderObject& mesh) {
    size_t n = 0;
    for (const SPDamagePart& part : mesh.GetDamageParts())
      for (const auto& group : part.groups) n += group.size();
    return n;
  }
};

TEST_F(MeshDamage, VerticesWeldBelowOneTenthAndGroupsGatherBelowThreeTenths) {
  struct Case {
    float apart;
    size_t groups;  // in the first part
    size_t parts;
  };
  // Two vertices `apart` units along x. At 0.099 they weld into one group. At 0.1 and 0.29 they
  // form two groups that still share one part. At 0.3 they split into two parts, each with one
  // group.
  for (const Case& c : {Case{0.099f, 1, 1}, Case{0.1f, 2, 1}, Case{0.29f, 2, 1}, Case{0.3f, 1, 2}}) {
    Object body = Body("body", {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(c.apart, 0, 0)});
    CPRenderObject* mesh = body->GetRenderObject();
    mesh->BuildDamageParts();
    EXPECT_TRUE(mesh->IsDeformable());
    ASSERT_EQ(mesh->GetDamageParts().size(), c.parts) << c.apart;
    EXPECT_EQ(mesh->GetDamageParts()[0].groups.size(), c.groups) << c.apart;
  }
}

// The door sits 5 units away, well past the 0.3 that separates parts, so it gets a part of its own
// after the body's.
TEST_F(MeshDamage, TheOwnersOwnVerticesAreListedTwiceAndAChildsOnce) {
  Object body = Body("body", {D3DXVECTOR3(0, 0, 0)});
  Object door = Body("door", {D3DXVECTOR3(5, 0, 0)});
  body->AddChild(door);
  CPRenderObject* mesh = body->GetRenderObject();
  mesh->BuildDamageParts();
  ASSERT_EQ(mesh->GetDamageParts().size(), 2u);
  EXPECT_EQ(mesh->GetDamageParts()[0].groups[0].size(), 2u);
  EXPECT_EQ(mesh->GetDamageParts()[1].groups[0].size(), 1u);
  // A reference from the door's group resolves to the door's own model vertex, not to a copy held
  // by the body.
  EXPECT_EQ(mesh->GetDamagedVertex(mesh->GetDamageParts()[1].groups[0][0]),
            &door->GetRenderObject()->modelVertices[0]);
  // Every listed vertex turns white.
  EXPECT_EQ(door->GetRenderObject()->modelVertices[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(MeshDamage, WheelsByExactNameTakeNoDamage) {
  // Only exact names count as wheels: "w2" and "w1d" add no references, while "W2" (other case)
  // and "w4" add one each.
  for (const char* name : {"w2", "w1d", "W2", "w4"}) {
    Object body = Body("body", {});
    body->AddChild(Body(name, {D3DXVECTOR3(0, 0, 0)}));
    CPRenderObject* mesh = body->GetRenderObject();
    mesh->BuildDamageParts();
    const bool wheel = std::string(name) == "w2" || std::string(name) == "w1d";
    EXPECT_EQ(References(*mesh), wheel ? 0u : 1u) << name;
  }
  // An owner with no vertices and no children yields no parts at all.
  Object empty = Body("body", {});
  empty->GetRenderObject()->BuildDamageParts();
  EXPECT_TRUE(empty->GetRenderObject()->GetDamageParts().empty());
}

TEST_F(MeshDamage, SmallPartsGetABoxOfPointSixAtTheirMinimumCorner) {
  struct Case {
    std::initializer_list<D3DXVECTOR3> points;
    D3DXVECTOR3 centre, half;
  };
  // One vertex, or two whose span stays small (here about 0.28 across), get a box of half 0.3
  // centred on the minimum corner. At a span of 0.41 the box is the vertices' own bounds, with
  // half 0.145 and z half 0.
  const Case cases[] = {
      {{D3DXVECTOR3(1, 2, 3)}, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0.3f, 0.3f, 0.3f)},
      {{D3DXVECTOR3(0.2f, 0, 0), D3DXVECTOR3(0, 0.2f, 0)},
       D3DXVECTOR3(0, 0, 0),
       D3DXVECTOR3(0.3f, 0.3f, 0.3f)},
      // A diagonal of 0.41: the box of the first vertices.
      {{D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.29f, 0, 0), D3DXVECTOR3(0, 0.29f, 0)},
       D3DXVECTOR3(0.145f, 0.145f, 0),
       D3DXVECTOR3(0.145f, 0.145f, 0)},
  };
  for (const Case& c : cases) {
    Object body = Body("body", c.points);
    CPRenderObject* mesh = body->GetRenderObject();
    mesh->BuildDamageParts();
    ASSERT_EQ(mesh->GetDamageParts().size(), 1u);
    const CPObb& box = mesh->GetDamageParts()[0].box;
    EXPECT_FLOAT_EQ(box.GetCentre().x, c.centre.x);
    EXPECT_FLOAT_EQ(box.GetCentre().y, c.centre.y);
    EXPECT_FLOAT_EQ(box.GetCentre().z, c.centre.z);
    EXPECT_FLOAT_EQ(box.GetHalfExtents().x, c.half.x);
    EXPECT_FLOAT_EQ(box.GetHalfExtents().y, c.half.y);
  }
}

TEST_F(MeshDamage, AnImpactMustBeStrongerThanOneHundredth) {
  // 0.01 leaves the damage at 0 and the colour white. 0.0101 is recorded as the damage itself and
  // turns the vertex to the hit colour.
  for (float strength : {0.01f, 0.0101f}) {
    Object body = Body("body", {D3DXVECTOR3(0, 0, 0)});
    CPRenderObject* mesh = body->GetRenderObject();
    mesh->BuildDamageParts();
    mesh->ApplyImpact(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), strength);
    const bool hit = strength > 0.01f;
    EXPECT_FLOAT_EQ(mesh->GetDamageParts()[0].damage, hit ? strength : 0.0f);
    EXPECT_EQ(mesh->modelVertices[0].diffuse, hit ? 0x96FFFFFFu : 0xFFFFFFFFu);
  }
  // A part that is not deformable takes nothing.
  Object plain = Body("body", {D3DXVECTOR3(0, 0, 0)});
  // BuildDamageParts was never called, so the mesh is not deformable. The impact is ignored and
  // even the build's whitening never happened.
  plain->GetRenderObject()->ApplyImpact(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 5);
  EXPECT_EQ(plain->GetRenderObject()->modelVertices[0].diffuse, 0x01020304u);
}

TEST_F(MeshDamage, TheImpactReachesBoxesAlongItsRayWithinItsReach) {
  // Vertices 3 apart make two parts, with boxes spanning -0.3 to 0.3 and 2.7 to 3.3 along x.
  Object body = Body("body", {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(3, 0, 0)});
  CPRenderObject* mesh = body->GetRenderObject();
  mesh->BuildDamageParts();
  ASSERT_EQ(mesh->GetDamageParts().size(), 2u);
  // From inside the first box, pointing away from the second: only the first.
  mesh->ApplyImpact(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-1, 0, 0), 0.5f);
  // From 1.5 before the second box (its face at 2.7): within the reach of 1.7.
  mesh->ApplyImpact(D3DXVECTOR3(1.2f, 0, 0), D3DXVECTOR3(1, 0, 0), 0.25f);
  // Pointing away: nothing.
  mesh->ApplyImpact(D3DXVECTOR3(1.2f, 0, 0), D3DXVECTOR3(0, 1, 0), 0.25f);
  // The ray from 1.2 along +x starts past the first box, so the first part keeps only its 0.5. The
  // second part takes 0.25 once, as the third ray points along y and misses it.
  EXPECT_FLOAT_EQ(mesh->GetDamageParts()[0].damage, 0.5f);
  EXPECT_FLOAT_EQ(mesh->GetDamageParts()[1].damage, 0.25f);
}

TEST_F(MeshDamage, APartPastItsLimitIsNeitherHitNorMovedAgain) {
  Object body = Body("body", {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0)});
  CPRenderObject* mesh = body->GetRenderObject();
  mesh->BuildDamageParts();
  const D3DXVECTOR3 inside(0, 0, 0), along(1, 0, 0);
  // 0.99 and then 0.5 add up to 1.49. The third 0.5 is refused, so the total stays at 1.49.
  mesh->ApplyImpact(inside, along, 0.99f);
  mesh->ApplyImpact(inside, along, 0.5f);
  EXPECT_FLOAT_EQ(mesh->GetDamageParts()[0].damage, 1.49f);
  mesh->ApplyImpact(inside, along, 0.5f);
  EXPECT_FLOAT_EQ(mesh->GetDamageParts()[0].damage, 1.49f);

  // Moving the owner moves the box of the whole part only.
  body->SetPosition(D3DXVECTOR3(0, 10, 0));
  body->UpdateTransform();
  std::vector<SPVertex> v(2);
  std::vector<uint16_t> i;
  // Writing the vertices is what refreshes the boxes' world placement. Part 0, already past its
  // limit, keeps its world minimum at -0.3. Part 1 moves with the owner, from 0 - 0.3 + 10 to 9.7.
  // The index buffer is empty, with a count of 0.
  mesh->WriteVertices(v.data(), i.data(), 0);
  EXPECT_FLOAT_EQ(mesh->GetDamageParts()[0].box.GetWorldMin().y, -0.3f);
  EXPECT_FLOAT_EQ(mesh->GetDamageParts()[1].box.GetWorldMin().y, 9.7f);
}

TEST_F(MeshDamage, EachHitVertexTurnsItsNormalByThreeDrawsOfTheProgramsGenerator) {
  Object body = Body("body", {D3DXVECTOR3(0, 0, 0)});
  Object door = Body("door", {D3DXVECTOR3(0.05f, 0, 0)});
  body->AddChild(door);
  CPRenderObject* mesh = body->GetRenderObject();
  mesh->BuildDamageParts();  // one group: the body's vertex twice, the door's once
  // After the impact from seed 7, the next draw matches the tenth draw of a fresh seed 7. The
  // impact therefore took nine draws: three for each of the group's three references (the body's
  // vertex twice, the door's once).
  win::srand(7);
  mesh->ApplyImpact(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 0.5f);
  const int next = win::rand();
  win::srand(7);
  for (int k = 0; k < 9; ++k) win::rand();
  EXPECT_EQ(next, win::rand());

  // Each hit normal stays unit length, turns only slightly away from +z with some x component, and
  // takes the hit colour.
  for (const SPVertex* v : {&mesh->modelVertices[0], &door->GetRenderObject()->modelVertices[0]}) {
    const float length = v->nx * v->nx + v->ny * v->ny + v->nz * v->nz;
    EXPECT_NEAR(length, 1, 1e-5);
    EXPECT_GT(v->nz, 0.99f);  // a small turn
    EXPECT_NE(v->nx, 0.0f);
    EXPECT_EQ(v->diffuse, 0x96FFFFFFu);
  }
}

}  // namespace
