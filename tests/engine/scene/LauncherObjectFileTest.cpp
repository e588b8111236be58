// The launcher's object readers on files made by the engine's writers:
// physics records with their placement, mass and geometries, and the
// animated records of frame files.
#include <gmock/gmock.h>

#include "engine/config/PConfig.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "tests/engine/scene/LauncherResourceTestSupport.h"

namespace launcherresourcetest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reads one record of the bytes (after the file header) with the reader.
class ObjectReaderTest : public LauncherResourceTest {
 protected:
  // Writes the record to a data file and skips the two header ints. Stderr is captured during the
  // read so tests can look for damage reports in log_.
  template <class Read>
  CPSmartPtr<CPGameObject> ReadRecord(const std::vector<uint8_t>& bytes, Read read) {
    WriteBytes("Data/Meshes/record.bin", bytes);
    CPDataFile file("Data\\Meshes\\record.bin");
    EXPECT_EQ(file.Load(), S_OK);
    file.ReadInt();
    file.ReadInt();
    testing::internal::CaptureStderr();
    CPSmartPtr<CPGameObject> object = read(file);
    log_ = testing::internal::GetCapturedStderr();
    position_ = file.GetPosition();
    return object;
  }
  CPSmartPtr<CPGameObject> ReadPhysics(const std::vector<uint8_t>& bytes) {
    return ReadRecord(bytes, [&](CPDataFile& f) { return resources_->ReadPhysicsObject(f, sections_, 0); });
  }
  CPSmartPtr<CPGameObject> ReadAnimated(const std::vector<uint8_t>& bytes) {
    return ReadRecord(bytes,
                      [&](CPDataFile& f) { return resources_->ReadAnimatedObject(f, sections_, 0, "run"); });
  }

  // Descriptions are keyed by the lower-cased object name, and tests fill them before reading.
  CPDescriptionSections sections_;
  int32_t position_ = 0;
};

class PhysicsObjectFile : public ObjectReaderTest {};
class AnimatedObjectFile : public ObjectReaderTest {};

TEST_F(PhysicsObjectFile, AnEmptyRecordStillMakesAnObjectWithItsDescription) {
  SPPhysicsRecord empty;
  empty.name = "Empty";
  sections_["empty"]["param"] = "described";
  // The record named Empty picks up the empty section, so names are lower-cased before the lookup.
  // Even with no vertices or geometries, the object gets a render part and physics data.
  CPSmartPtr<CPGameObject> object = ReadPhysics(PhysicsBytes({empty}));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->name, "empty");
  EXPECT_EQ(object->param, "described");
  ASSERT_NE(object->GetRenderObject(), nullptr);
  EXPECT_TRUE(object->GetRenderObject()->modelVertices.empty());
  ASSERT_TRUE(object->physicData);
  EXPECT_TRUE(object->physicData->GetGeometries().empty());
}

TEST_F(PhysicsObjectFile, PlacementMassAndOwnBox) {
  // statistic 2 halves the mass on reading. It is set back right after the read so a failing
  // assertion below cannot leave it at 2 for later tests.
  cfg::statistic = 2;
  SPPhysicsRecord r = PhysicsTriangle("crate");
  r.position = {1, 2, 3};
  r.rotation = {0, 0, 0.6f, 0.8f};
  r.mass.size[0] = 4, r.mass.size[1] = 5, r.mass.size[2] = 6, r.mass.mass = 10;
  r.vertices = {Vertex(-1, -2, -3), Vertex(3, 2, 1), Vertex(0, 0, 0)};
  // This colour goes into the diffuse of the model vertices.
  resources_->SetVertexColour(0xFF00FF00);
  CPSmartPtr<CPGameObject> object = ReadPhysics(PhysicsBytes({r}));
  cfg::statistic = 0;
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetPosition(), gfx::D3DXVECTOR3(1, 2, 3));
  // The stored rotation is conjugated.
  EXPECT_EQ(object->GetRotation(), gfx::D3DXQUATERNION(0, 0, -0.6f, 0.8f));
  const SPPhysicGeometry& mass = object->physicData->GetMassShape();
  EXPECT_EQ(mass.size[0], 5.0f);  // (b, a, c)
  EXPECT_EQ(mass.size[1], 4.0f);
  EXPECT_EQ(mass.mass, 5.0f);  // divided by "statistic"
  EXPECT_EQ(object->GetRenderObject()->modelVertices[0].diffuse, 0xFF00FF00u);
  // The box spans the vertices from (-1, -2, -3) to (3, 2, 1), giving centre (1, 0, -1) and half
  // extents of 2 on each axis.
  EXPECT_EQ(object->GetMainBox().GetCentre(), gfx::D3DXVECTOR4(1, 0, -1, 0));
  EXPECT_EQ(object->GetMainBox().GetHalfExtents(), gfx::D3DXVECTOR4(2, 2, 2, 0));
}

// A root that draws nothing, as a level's grouping root: its own box is an
// empty one at its place, and its render box reaches no further than that
// place and its children (not millions of units towards where the vertex
// bounds start).
TEST_F(PhysicsObjectFile, ARecordWithoutVerticesHasAnEmptyBoxAtItsPlace) {
  SPPhysicsRecord root;
  root.name = "level";
  root.position = {10, 20, 0};
  SPPhysicsRecord road = PhysicsTriangle("road");
  road.vertices = {Vertex(-5, -5, 0), Vertex(5, -5, 0), Vertex(0, 5, 1)};
  // The road sits at the root's origin, so under a root at (10, 20, 0) it spans x 5..15, y 15..25
  // and z 0..1 in world space.
  root.children = {road};
  CPSmartPtr<CPGameObject> object = ReadPhysics(PhysicsBytes({root}));
  ASSERT_TRUE(object);
  object->UpdateTransform();
  // The root's own box has no vertices to span and is centred at its local origin.
  EXPECT_EQ(object->GetMainBox().GetCentre(), gfx::D3DXVECTOR4(0, 0, 0, 0));
  const CPBoundingBox& render = object->GetRenderBox();
  // Bounds are compared within twice CPObb's minimum half extent.
  const float slack = 2 * CPObb::kMinHalfExtent;
  EXPECT_NEAR(render.minimum.x, 5, slack);
  EXPECT_NEAR(render.minimum.y, 15, slack);
  EXPECT_NEAR(render.minimum.z, 0, slack);
  EXPECT_NEAR(render.maximum.x, 15, slack);
  EXPECT_NEAR(render.maximum.y, 25, slack);
  EXPECT_NEAR(render.maximum.z, 1, slack);
}

TEST_F(PhysicsObjectFile, ABoxGeometryStandsOnItsPositionAndACylinderKeepsIt) {
  SPPhysicsRecord r = PhysicsTriangle("crate");
  SPGeometryRecord cylinder = Box(0, 8, 0, {1, 1, 1}, 3);
  cylinder.kind = 1;
  cylinder.radius = 0.5f;
  cylinder.rotation = {0.6f, 0, 0, 0.8f};
  SPGeometryRecord other = Box(1, 1, 1);
  other.kind = 2;
  // Three geometries, in order: box, kind 2 and cylinder.
  r.geometries = {Box(2, 4, 6), other, cylinder};
  CPSmartPtr<CPGameObject> object = ReadPhysics(PhysicsBytes({r}));
  ASSERT_TRUE(object);
  const auto& geometries = object->physicData->GetGeometries();
  ASSERT_EQ(geometries.size(), 2u);  // kind 2 is skipped
  EXPECT_EQ(geometries[0].kind, PHYSIC_BOX);
  // Box(2, 4, 6) is placed half its b size, 2, above its position along z.
  EXPECT_EQ(geometries[0].position, gfx::D3DXVECTOR3(0, 0, 2));
  EXPECT_EQ(geometries[0].size[1], 4.0f);
  EXPECT_EQ(geometries[1].kind, PHYSIC_CYLINDER);
  EXPECT_EQ(geometries[1].position, gfx::D3DXVECTOR3(1, 1, 1));
  // The cylinder keeps its position, and its rotation is conjugated like the object's.
  EXPECT_EQ(geometries[1].rotation, gfx::D3DXQUATERNION(-0.6f, 0, 0, 0.8f));
  EXPECT_EQ(geometries[1].diameter, 0.5f);
  EXPECT_EQ(geometries[1].size[1], 8.0f);

  // Only the box has a collision box: half-extents (a/2, c/2, b/2), centred
  // b/2 above the position.
  ASSERT_EQ(object->parts.size(), 1u);
  const CPObb& box = *object->parts[0];
  // Half extents are (2/2, 6/2, 4/2) = (1, 3, 2). With the centre at z 2, the world box runs from
  // z 0 to z 4.
  EXPECT_EQ(box.GetHalfExtents(), gfx::D3DXVECTOR4(1, 3, 2, 0));
  object->UpdateTransform();
  EXPECT_EQ(box.GetWorldMin(), gfx::D3DXVECTOR3(-1, -3, 0));
  EXPECT_EQ(box.GetWorldMax(), gfx::D3DXVECTOR3(1, 3, 4));
}

TEST_F(PhysicsObjectFile, ATruncatedFileGivesNothing) {
  std::vector<uint8_t> bytes = PhysicsBytes({PhysicsTriangle("a", {PhysicsTriangle("b")})});
  // Cuts at the last byte, 60 bytes from the end and inside the first record. Each read gives no
  // object and logs that the file is damaged.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 60, size_t{20}}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(ReadPhysics(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)));
    EXPECT_THAT(log_, HasSubstr("is damaged"));
  }
}

TEST_F(PhysicsObjectFile, AP3dHeadReadsPhysicsRecords) {
  WritePhysics("crate.P3D", {PhysicsTriangle("crate", {PhysicsTriangle("lid")})});
  // A .P3D mesh file is read as physics records, so root and child both carry physics data.
  WriteRdf("crate.rdf", "mesh = crate.P3D\n");
  CPSmartPtr<CPGameObject> root = Load("crate.rdf");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->physicData);
  EXPECT_TRUE(root->GetChild("lid")->physicData);
}

TEST_F(AnimatedObjectFile, TheFirstFrameBuildsAnimatedParts) {
  SPAnimatedRecord r = AnimatedTriangle("Walker", 0, {AnimatedTriangle("leg", 0)});
  r.mass.mass = 2;
  r.geometries = {Box(2, 4, 6)};
  r.children[0].geometries = {Box(1, 1, 1)};  // no mass: skipped
  r.children[0].box = Box(2, 4, 6);
  CPSmartPtr<CPGameObject> root = ReadAnimated(FrameBytes(r));
  ASSERT_TRUE(root);
  EXPECT_THAT(log_, Not(HasSubstr("damaged")));
  // The name is lower-cased, and the object becomes an animated part owned by the root.
  EXPECT_EQ(root->name, "walker");
  ASSERT_EQ(root->kind, RENDER_PART_ANIMATED);
  CPAnimatedObject* animated = root->GetAnimatedObject();
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->GetOwner(), root.Get());
  // No frame file named: the key ends with "&".
  ASSERT_TRUE(animated->GetCurrentAnimation());
  // The animation is stored under the name, &, then the frame file; with no frame file given here,
  // the key is walker&.
  EXPECT_EQ(animated->GetCurrentAnimation().Get(), animations_->Find("walker&"));
  EXPECT_EQ(animated->GetCurrentAnimation()->GetFrameCount(), 2);
  ASSERT_TRUE(root->physicData);
  // Only the root's mass-bearing geometry is kept; the leg's geometry has no mass and is dropped.
  EXPECT_EQ(root->physicData->GetGeometries().size(), 1u);
  // Without a box record, the animation's box.
  EXPECT_EQ(root->GetMainBox().GetHalfExtents().x, 0.5f);

  CPSmartPtr<CPGameObject> leg = root->GetChild("leg");
  ASSERT_TRUE(leg);
  EXPECT_FALSE(leg->physicData);
  EXPECT_TRUE(leg->parts.empty());
  // The box record counts by its own mass.
  EXPECT_EQ(leg->GetMainBox().GetHalfExtents(), gfx::D3DXVECTOR4(1, 3, 2, 0));
}

TEST_F(AnimatedObjectFile, ALaterFrameAddsItsAnimationAndSkipsRecordsWithoutObject) {
  WriteFrame("a.frm", AnimatedTriangle("body", 0, {AnimatedTriangle("arm", 0)}));
  SPAnimatedRecord later = AnimatedTriangle("body", 1, {AnimatedTriangle("tail", 1, {AnimatedTriangle("tip", 1)}),
                                                        AnimatedTriangle("arm", 1)});
  later.geometries = {Box(1, 1, 1)};
  WriteFrame("b.frm", later);
  // mesh names the animated head, then animation,file pairs: run from a.frm and wave from b.frm.
  WriteRdf("w.rdf", "mesh = anim;run,a.frm;wave,b.frm\n");
  CPSmartPtr<CPGameObject> root = Load("w.rdf");
  ASSERT_TRUE(root);
  EXPECT_THAT(log_, Not(HasSubstr("damaged")));
  CPSmartPtr<CPGameObject> arm = root->GetChild("arm");
  ASSERT_TRUE(arm);
  // arm exists in a.frm, so b.frm adds a second animation to it. tail and tip appear only in
  // b.frm, have no object and get none.
  EXPECT_EQ(arm->GetAnimatedObject()->GetAnimationCount(), 2u);
  EXPECT_NE(animations_->Find("arm&b.frm"), nullptr);
  EXPECT_EQ(animations_->Find("tail&b.frm"), nullptr);
  EXPECT_EQ(animations_->Find("tip&b.frm"), nullptr);
}

TEST_F(AnimatedObjectFile, ADamagedFrameStopsTheLoad) {
  std::vector<uint8_t> bytes = FrameBytes(AnimatedTriangle("body", 0, {AnimatedTriangle("arm", 0)}));
  // Dropping the last 30 bytes damages the record.
  bytes.resize(bytes.size() - 30);
  EXPECT_FALSE(ReadAnimated(bytes));
  EXPECT_THAT(log_, HasSubstr("damaged"));

  WriteFrame("a.frm", AnimatedTriangle("body", 0));
  WriteBytes("Data/Meshes/b.frm", bytes);
  WriteRdf("w.rdf", "mesh = anim;run,a.frm;wave,b.frm\n");
  // A damaged later frame fails the whole load, and the log names that file.
  EXPECT_FALSE(Load("w.rdf"));
  EXPECT_THAT(log_, HasSubstr("b.frm"));
}

}  // namespace
}  // namespace launcherresourcetest
