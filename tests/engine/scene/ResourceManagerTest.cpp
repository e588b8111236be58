// The game's render-object loader: the ".rdf" text, the fallback to
// "wrong.rdf", the mesh reader on files made by the engine's writer, the
// named transforms, and damaged object files.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/scene/PRenderObject.h"
#include "tests/engine/scene/ResourceTestSupport.h"

namespace resourcetest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Wraps ParseRdf for the text tests. It passes the text's size as a 32-bit length, with the game's
// grammar unless another is named, and returns whatever the parser filled in.
SPRdfFile Parse(const std::string& text, ERdfGrammar grammar = ERdfGrammar::Game) {
  SPRdfFile out;
  ParseRdf(text.data(), static_cast<int32_t>(text.size()), grammar, out);
  return out;
}

// Shows several rules of the text format. Comments of both kinds are skipped. The head is the
// first key line before any section, and a key line between the head and the first section belongs
// to no section. Section names and keys fold to lower case, and values are trimmed and
// lower-cased. A line with no '=' gives an empty value.
TEST(RdfText, HeadSectionsAndLowerCasedKeys) {
  const SPRdfFile rdf = Parse(
      "// a comment before the head line\n"
      "Mesh = Ship.MSH\n"
      "before = the first section: dropped\n"
      "[Body]\n"
      "EffectFile = Simple.FX\n"
      "  texturefile1 =  Hull.tga  \n"
      "param = \"A=B\"\n"
      "flag\n"
      "/* a block\n"
      "effectfile = ignored.fx */\n"
      "[wing]\n"
      "type = 3\n"
      "[BODY]\n"
      "effectfile = second.fx\n"
      "sprite = glow, 0, 0, 0, 1, body\n");
  // Unlike section values, the head keeps its case: "Ship.MSH" stays as written.
  EXPECT_EQ(rdf.head, "Ship.MSH");  // kept as written
  // Two sections, not three: "[Body]" and "[BODY]" fold into one "body" section.
  ASSERT_EQ(rdf.sections.size(), 2u);
  const CPDescription& body = rdf.sections.at("body");
  EXPECT_EQ(body.at("effectfile"), "second.fx");  // the section continued, the later line wins
  EXPECT_EQ(body.at("texturefile1"), "hull.tga");
  // The quotes are stripped and the '=' inside them does not split the line, so the value is
  // "a=b".
  EXPECT_EQ(body.at("param"), "a=b");
  EXPECT_EQ(body.at("flag"), "");
  // The game knows no line keys: they are description keys like any other.
  EXPECT_EQ(body.at("sprite"), "glow, 0, 0, 0, 1, body");
  EXPECT_EQ(rdf.sections.at("wing").at("type"), "3");
  EXPECT_THAT(rdf.lineKeys, IsEmpty());
  // The "before" line sits after the head but ahead of any section, so no section may hold it.
  for (const auto& [name, section] : rdf.sections) EXPECT_EQ(section.count("before"), 0u) << name;
}

// Under the launcher grammar, "lod", "sprite" and "linecolor" are collected into lineKeys in file
// order, lower-cased, whether they stand before or inside a section. Any other key before the
// first section is still dropped.
TEST(RdfText, TheLauncherTakesItsLineKeysWhereverTheyStand) {
  const SPRdfFile rdf = Parse(
      "mesh = house.p3d\n"
      "LOD = Simple.rdf, 50\n"
      "other = dropped\n"
      "[door]\n"
      "texturefile1 = door.tga\n"
      "sprite = lamp1, 0, 2, 0, 0.5, door\n"
      "linecolor = FF0000\n",
      ERdfGrammar::Launcher);
  EXPECT_EQ(rdf.head, "house.p3d");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"lod", "simple.rdf, 50"}, {"sprite", "lamp1, 0, 2, 0, 0.5, door"}, {"linecolor", "ff0000"}};
  EXPECT_EQ(rdf.lineKeys, expected);
  // Only "texturefile1" is left in "door", because its sprite and linecolor lines went to
  // lineKeys.
  EXPECT_EQ(rdf.sections.at("door").size(), 1u);
}

TEST(RdfText, EmptyTextHasNoHead) {
  EXPECT_EQ(Parse("").head, "");
  EXPECT_EQ(Parse("// only a comment\n").head, "");
  // A first line with no '=' leaves the head empty, just as empty text or text holding only
  // comments does.
  EXPECT_EQ(Parse("no equals sign\n[a]\nk=v\n").head, "");
}

// Only the first record of the mesh file becomes the tree. Names come out lower-cased, and each
// child points back at its parent.
TEST_F(ResourceManagerTest, BuildsTheTreeOfTheFirstObjectWithWhiteVerticesAndBoxes) {
  SPMeshRecord root = Triangle("Root", {Triangle("Left", {Triangle("TIP")}), Triangle("right")});
  // A zero diffuse colour on one vertex shows that the loader overwrites the colour with white
  // rather than copying it.
  root.vertices[1] = Vertex(2, 3, 4, 0x00000000);
  // A second object in the file is not read by the game.
  WriteMesh("tree.msh", {root, Triangle("second")});
  WriteRdf("tree.rdf", "mesh = tree.msh\n");

  CPSmartPtr<CPGameObject> object = Load("tree.rdf");
  ASSERT_TRUE(object);
  EXPECT_THAT(log_, Not(HasSubstr("damaged")));
  EXPECT_EQ(object->name, "root");
  EXPECT_EQ(object->parent, nullptr);
  ASSERT_EQ(object->children.size(), 2u);
  EXPECT_EQ(object->children[0]->name, "left");
  EXPECT_EQ(object->children[0]->parent, object.Get());
  ASSERT_EQ(object->children[0]->children.size(), 1u);
  EXPECT_EQ(object->children[0]->children[0]->name, "tip");
  EXPECT_EQ(object->children[1]->name, "right");

  // Three vertices: each object holds only its own record's vertices, not its children's.
  ASSERT_EQ(object->modelVertices.size(), 3u);
  const SPVertex& v = object->modelVertices[1];
  EXPECT_EQ(v.x, 2.0f);
  EXPECT_EQ(v.y, 3.0f);
  EXPECT_EQ(v.z, 4.0f);
  EXPECT_EQ(v.nz, -1.0f);
  // Specular, normal and texture coordinates pass through as Vertex wrote them. Only the diffuse
  // colour is replaced.
  EXPECT_EQ(v.specular, 0xFF00FF00u);
  EXPECT_EQ(v.u, 0.25f);
  EXPECT_EQ(v.v2, 0.125f);
  for (const SPVertex& each : object->modelVertices) EXPECT_EQ(each.diffuse, 0xFFFFFFFFu);
  // World vertices start as a byte-for-byte copy of the model vertices, because no transform has
  // been applied yet.
  EXPECT_EQ(0, std::memcmp(object->worldVertices.data(), object->modelVertices.data(), 3 * sizeof(SPVertex)));
  EXPECT_EQ(object->indices, (std::vector<uint16_t>{0, 1, 2}));

  ASSERT_EQ(object->parts.size(), 1u);
  // The box's w components, 7 and 9, come through unchanged.
  EXPECT_EQ(object->parts[0]->GetCentre(), gfx::D3DXVECTOR4(0.5f, 0.5f, 0, 7));
  EXPECT_EQ(object->parts[0]->GetHalfExtents(), gfx::D3DXVECTOR4(0.5f, 0.5f, 0.1f, 9));
  // Without named transforms nothing is placed.
  EXPECT_FALSE(object->placed);
}

// A record with no vertices still makes an object. Its lower-cased name "nothing" selects the
// "[nothing]" section, and a material is made even though no effect file is named.
TEST_F(ResourceManagerTest, AnEmptyRecordStillMakesAnObjectAndGetsItsDescription) {
  SPMeshRecord empty;
  empty.name = "nothing";
  WriteMesh("empty.msh", {empty});
  WriteRdf("empty.rdf", "mesh = empty.msh\n[nothing]\nparam = here\n");
  CPSmartPtr<CPGameObject> object = Load("empty.rdf");
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->modelVertices.empty());
  EXPECT_TRUE(object->parts.empty());
  EXPECT_EQ(object->param, "here");
  EXPECT_TRUE(object->GetMaterial());
}

TEST_F(ResourceManagerTest, NamedTransformsPlaceTheirObjectsAndTheTreeIsUpdated) {
  // The record of (1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7) is the translation
  // by (5, 6, 7): the columns of the matrix.
  WriteMesh(
      "placed.msh", {Triangle("root", {Triangle("arm"), Triangle("leg")})},
      {{"ROOT", Translation(1, 2, 3)}, {"arm", Translation(5, 6, 7)}, {"absent", Translation(9, 9, 9)}});
  // Writes a file whose last bytes are one named transform, so its 12-float record (48 bytes) can
  // be compared directly with the expected layout.
  std::vector<uint8_t> bytes = MeshFileBytes({Triangle("x")}, {{"x", Translation(5, 6, 7)}});
  const float record[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
  EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 48, record, 48));

  WriteRdf("placed.rdf", "mesh = placed.msh\n");
  // "ROOT" matches the record "root" despite its case, and the entry "absent" names no object and
  // is passed over.
  CPSmartPtr<CPGameObject> root = Load("placed.rdf");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->placed);
  EXPECT_EQ(root->localMatrix, Translation(1, 2, 3));
  EXPECT_EQ(root->worldMatrix, Translation(1, 2, 3));
  CPGameObject& arm = *root->children[0];
  EXPECT_EQ(arm.localMatrix, Translation(5, 6, 7));
  // The world matrix is the parent's world times the local one: (1, 2, 3) + (5, 6, 7) = (6, 8,
  // 10).
  EXPECT_EQ(arm.worldMatrix, Translation(6, 8, 10));
  // The leg has no transform of its own but is placed with its parent.
  EXPECT_EQ(root->children[1]->worldMatrix, Translation(1, 2, 3));
  // The root's box reaches around the arm's.
  EXPECT_FLOAT_EQ(root->boundingBox.maximum.x, 7.0f);
  // The arm's triangle spans x 0 to 1 and is moved by 6, giving 6 to 7. The root and leg triangles
  // are moved by 1, giving 1 to 2. So the root's box runs from x = 1 to x = 7.
  EXPECT_FLOAT_EQ(root->boundingBox.minimum.x, 1.0f);
}

TEST_F(ResourceManagerTest, AMissingFileIsReplacedByWrongRdf) {
  WriteMesh("wrong.msh", {Triangle("wrong")});
  WriteRdf("wrong.rdf", "mesh = wrong.msh\n");
  // The log names the unreadable file by its path under Data\Meshes with backslashes.
  CPSmartPtr<CPGameObject> object = Load("missing.rdf");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->name, "wrong");
  EXPECT_THAT(log_, HasSubstr("Data\\Meshes\\missing.rdf cannot be read; wrong.rdf takes its place"));
}

TEST_F(ResourceManagerTest, AMissingFallbackGivesNothingWithALogLine) {
  // The asked-for file and the fallback both fail, so the load gives a null pointer and logs one
  // line for each.
  EXPECT_FALSE(Load("missing.rdf"));
  EXPECT_THAT(log_, HasSubstr("missing.rdf cannot be read; wrong.rdf takes its place"));
  EXPECT_THAT(log_, HasSubstr("Data\\Meshes\\wrong.rdf cannot be read; the load gives nothing"));
  // Asked for directly, it is not loaded twice.
  EXPECT_FALSE(Load("wrong.rdf"));
  EXPECT_THAT(log_, HasSubstr("wrong.rdf cannot be read; wrong.rdf takes its place"));
}

TEST_F(ResourceManagerTest, AMissingObjectFileOrHeadGivesNothing) {
  WriteMesh("wrong.msh", {Triangle("wrong")});
  WriteRdf("wrong.rdf", "mesh = wrong.msh\n");
  WriteRdf("nomesh.rdf", "mesh = gone.msh\n");
  // Although wrong.rdf exists here, an ".rdf" that reads but names a missing mesh gives nothing.
  // The fallback does not step in for it.
  EXPECT_FALSE(Load("nomesh.rdf"));
  EXPECT_THAT(log_, HasSubstr("its object file Data\\Meshes\\gone.msh cannot be read"));
  WriteRdf("nohead.rdf", "[body]\neffectfile = simple.fx\n");
  EXPECT_FALSE(Load("nohead.rdf"));
  EXPECT_THAT(log_, HasSubstr("names no object file"));
}

// Each load makes a separate tree, while the material built from the same effect file is one
// shared object.
TEST_F(ResourceManagerTest, EveryLoadBuildsANewTree) {
  WriteMesh("a.msh", {Triangle("a")});
  WriteRdf("a.rdf", "mesh = a.msh\n[a]\neffectfile = simple.fx\n");
  CPSmartPtr<CPGameObject> first = Load("a.rdf");
  CPSmartPtr<CPGameObject> second = Load("a.rdf");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(first->GetMaterial(), second->GetMaterial());
}

TEST_F(ResourceManagerTest, AManagerMadeInTheLauncherBuildsTheLaunchersTrees) {
  WriteMesh("a.msh", {Triangle("a")});
  WriteRdf("a.rdf", "mesh = a.msh\n");
  // The program is switched before the manager is rebuilt, because the launcher form depends on
  // the program in force when the manager is made. Game is restored before the first ASSERT, so a
  // failure cannot leave the launcher setting behind.
  SetProgram(EProgram::Launcher);
  resources_.reset();
  resources_ = std::make_unique<CPResourceManager>();
  CPSmartPtr<CPGameObject> root = Load("a.rdf");
  SetProgram(EProgram::Game);
  ASSERT_TRUE(root);
  // In the launcher form the root holds no vertices itself; its render object holds the triangle's
  // three.
  EXPECT_TRUE(root->IsLauncherForm());
  EXPECT_TRUE(root->modelVertices.empty());
  ASSERT_NE(root->GetRenderObject(), nullptr);
  EXPECT_EQ(root->GetRenderObject()->modelVertices.size(), 3u);
}

// ---- damaged object files ----

void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  // Overwrites four bytes at the given offset with the value in the host's byte order.
  std::memcpy(bytes.data() + at, &value, 4);
}

constexpr size_t kHeader = 8;
// The root record's vertex count follows the 8-byte header, a 4-byte field and the fixed-size
// name.
constexpr size_t kVertexCountAt = kHeader + 4 + objectfile::kNameSize;

TEST_F(ResourceManagerTest, EveryTruncationOfTheRecordsGivesNothingWithALogLine) {
  const std::vector<uint8_t> whole =
      MeshFileBytes({Triangle("root", {Triangle("child")})}, {{"child", Translation(1, 0, 0)}});
  // The named-transform block of one entry named "child" takes two 4-byte fields, the 5 name bytes
  // and a 48-byte matrix. Everything before it is the records.
  const size_t recordsEnd = whole.size() - (4 + 4 + 5 + 48);
  WriteRdf("cut.rdf", "mesh = cut.msh\n");
  // Every prefix shorter than the records, from an empty file upward, must fail. The log shows the
  // path lower-cased.
  for (size_t size = 0; size < recordsEnd; ++size) {
    WriteBytes("Data/Meshes/cut.msh", std::vector<uint8_t>(whole.begin(), whole.begin() + size));
    EXPECT_FALSE(Load("cut.rdf")) << size;
    EXPECT_THAT(log_, HasSubstr("Object file data\\meshes\\cut.msh is damaged")) << size;
  }
  // Cut inside the named transforms: the tree is kept, the entry is not used.
  for (size_t size = recordsEnd; size < whole.size(); ++size) {
    WriteBytes("Data/Meshes/cut.msh", std::vector<uint8_t>(whole.begin(), whole.begin() + size));
    CPSmartPtr<CPGameObject> root = Load("cut.rdf");
    ASSERT_TRUE(root) << size;
    EXPECT_FALSE(root->children[0]->placed) << size;
    // At exactly recordsEnd the transform block is wholly absent and nothing is logged. Only a
    // partly present block is reported.
    if (size > recordsEnd) {
      EXPECT_THAT(log_, HasSubstr("named transforms")) << size;
    }
  }
}

struct Damage {
  const char* what;
  // Used in the test as a selector: 0 to 3 choose the vertex, index, box or child count, and 4
  // chooses the first index.
  size_t offset;  // from the vertex count of the root record
  int32_t value;
  const char* log;
};

class DamagedMesh : public ResourceManagerTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedMesh, IsRefusedWithALogLine) {
  std::vector<uint8_t> bytes = MeshFileBytes({Triangle("root", {Triangle("child")})});
  // Offsets in the root record are found by adding sizes. Three 48-byte vertices follow the vertex
  // count, three 2-byte indices follow the index count, and one 96-byte box follows the box count.
  const size_t indexCountAt = kVertexCountAt + 4 + 3 * 48;
  const size_t boxCountAt = indexCountAt + 4 + 3 * 2;
  const size_t childCountAt = boxCountAt + 4 + 96;
  const size_t at = GetParam().offset == 0   ? kVertexCountAt
                    : GetParam().offset == 1 ? indexCountAt
                    : GetParam().offset == 2 ? boxCountAt
                    : GetParam().offset == 3 ? childCountAt
                                             : indexCountAt + 4;  // the first index
  // An index is 16 bits, so only two little-endian bytes are written. Writing all four would also
  // overwrite the second index.
  if (GetParam().offset == 4) {
    bytes[at] = static_cast<uint8_t>(GetParam().value);
    bytes[at + 1] = static_cast<uint8_t>(GetParam().value >> 8);
  } else {
    PutInt(bytes, at, GetParam().value);
  }
  WriteBytes("Data/Meshes/bad.msh", bytes);
  WriteRdf("bad.rdf", "mesh = bad.msh\n");
  EXPECT_FALSE(Load("bad.rdf"));
  EXPECT_THAT(log_, HasSubstr(GetParam().log));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DamagedMesh,
    ::testing::Values(Damage{"huge vertex count", 0, 0x7FFFFFFF, "declares 2147483647 vertices"},
                      Damage{"negative vertex count", 0, -1, "declares -1 vertices"},
                      Damage{"huge index count", 1, 0x40000000, "declares 1073741824 indices"},
                      Damage{"negative box count", 2, INT32_MIN, "boxes"},
                      Damage{"huge child count", 3, 0x7FFFFFFF, "declares 2147483647 children"},
                      Damage{"index beyond the vertices", 4, 3, "has the index 3 for 3 vertices"}),
    [](const ::testing::TestParamInfo<Damage>& info) {
      // Spaces in each case's "what" are turned into underscores, since a parameter name in a
      // test's name may hold only letters, digits and underscores.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST_F(ResourceManagerTest, AHierarchyDeeperThan64LevelsIsRefused) {
  auto chain = [](int depth) {
    SPMeshRecord r = Triangle("leaf");
    // Wraps the leaf depth - 1 times, so chain(64) has exactly 64 levels: the deepest accepted,
    // while 65 is refused.
    for (int i = 1; i < depth; ++i) r = Triangle("node", {r});
    return r;
  };
  WriteRdf("deep.rdf", "mesh = deep.msh\n");
  WriteMesh("deep.msh", {chain(64)});
  EXPECT_TRUE(Load("deep.rdf"));
  WriteMesh("deep.msh", {chain(65)});
  EXPECT_FALSE(Load("deep.rdf"));
  EXPECT_THAT(log_, HasSubstr("nested deeper than 64 levels"));
}

}  // namespace
}  // namespace resourcetest
