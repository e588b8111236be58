// The launcher's form of the game object: placement by position and
// rotation, levels of detail, the child map, the boxes, events, cloning and
// the racing world's slots.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PBoundingBox.h"
#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PAbstractObject.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PCreatureHooks.h"
#include "engine/scene/PParticleSystemBase.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PPhysicWorldBase.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/script/ScriptFixture.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;
using scripttest::Texts;

namespace {

using Object = CPSmartPtr<CPGameObject>;

// The pointer is turned into a decimal integer, the same form the script events below carry after
// "add_object:" and "delete_object:".
std::string Address(const void* p) {
  return std::to_string(reinterpret_cast<intptr_t>(p));
}

// The fixture builds on the script fixture, which provides RunScript, LoadScript, Queued and the
// file folder, and switches to the launcher's program after that fixture's own SetUp.
class LauncherGameObject : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
  }
  void TearDown() override {
    // The flame source is cleared because a test points it at a stack object. Garbage is then
    // collected in up to eight rounds, since freeing one object can queue more deletes; the bound
    // keeps the loop finite.
    g_pFlameSource = nullptr;
    g_TotalTime = 0.0;
    ScriptTest::TearDown();
    for (int i = 0; i < 8 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }

  static Object Make(const std::string& name, int32_t kind = RENDER_PART_NONE) {
    Object o = new CPGameObject(name);
    o->kind = kind;
    return o;
  }
  // A kind-0 object with a one-triangle mesh.
  static Object Mesh(const std::string& name) {
    Object o = Make(name, RENDER_PART_MESH);
    // The mesh is built with the new object as its owner. Its world vertices start as a copy of
    // the model vertices, and the three indices draw the single triangle.
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    mesh->modelVertices = {SPVertex{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
                           SPVertex{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
                           SPVertex{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}};
    mesh->worldVertices = mesh->modelVertices;
    mesh->indices = {0, 1, 2};
    o->renderPart = mesh.Get();
    return o;
  }
  // The script loops on Update forever, so it stays alive and collects the events that Queued
  // reads back.
  CPSmartPtr<CPLuaScript> Listener() { return RunScript("listener", "while true do Update() end"); }
};

TEST_F(LauncherGameObject, StartsAsTheLauncherFormWithNothingToDraw) {
  Object o = Make("crate");
  EXPECT_TRUE(o->IsLauncherForm());
  // The launcher form and the game form differ in reported size and description, which is how
  // IsLauncherForm's choice shows outside the object.
  EXPECT_EQ(o->GetSize(), 1052);
  EXPECT_EQ(o->GetDescription(), "CPGameObject - crate");
  EXPECT_EQ(Object(new CPGameObject("x"))->kind, RENDER_PART_NONE);
  EXPECT_EQ(o->flameType, -1);
  EXPECT_EQ(o->lineColour, 0xFF4E4E4Eu);
  // A new object starts with all five of these flags set.
  EXPECT_TRUE(o->updated && o->shadow && o->IsDirty() && o->staticGeometry && o->collision);

  SetProgram(EProgram::Game);
  Object game = new CPGameObject("ship");
  EXPECT_FALSE(game->IsLauncherForm());
  EXPECT_EQ(game->GetSize(), 408);
  EXPECT_EQ(game->GetDescription(), "CPRenderObject - ship");
}

TEST_F(LauncherGameObject, PlacesByRotationThenTranslationAndCarriesChildren) {
  Object root = Make("root");
  Object child = Mesh("wheel");
  root->AddChild(child);
  D3DXQUATERNION quarter;
  const D3DXVECTOR3 up(0, 0, 1);
  gfx::D3DXQuaternionRotationAxis(&quarter, &up, gfx::D3DX_PI / 2);
  // Setting a rotation or position clears updated until the next UpdateTransform.
  root->SetRotation(quarter);
  root->SetPosition(D3DXVECTOR3(10, 0, 0));
  child->SetPosition(D3DXVECTOR3(1, 0, 0));
  EXPECT_FALSE(root->updated);
  root->UpdateTransform();

  EXPECT_FALSE(root->IsDirty());
  EXPECT_TRUE(root->updated);
  EXPECT_TRUE(child->updated);
  // The child's (1, 0, 0) turns to (0, 1, 0) and moves by 10 along x.
  EXPECT_NEAR(child->worldMatrix._41, 10, 1e-5);
  EXPECT_NEAR(child->worldMatrix._42, 1, 1e-5);
  // A kind-0 object hands its world matrix to its mesh.
  EXPECT_NEAR(child->GetRenderObject()->worldMatrix._42, 1, 1e-5);

  // A clean object does nothing.
  root->worldMatrix._41 = 99;
  root->UpdateTransform();
  EXPECT_EQ(root->worldMatrix._41, 99);
}

TEST_F(LauncherGameObject, APlacementByMatrixLastsUntilTheNextPositionOrRotation) {
  Object o = Make("door");
  D3DXMATRIX lifted;
  gfx::D3DXMatrixTranslation(&lifted, 0, 0, 4);
  // Place writes the world matrix directly and marks the object updated. The next SetPosition
  // makes it dirty, and UpdateTransform then rebuilds the matrix from position and rotation, which
  // drops the lift to z = 4.
  o->Place(lifted);  // what a part animation does every frame
  EXPECT_EQ(o->worldMatrix._43, 4);
  EXPECT_TRUE(o->updated);
  o->SetPosition(D3DXVECTOR3(1, 0, 0));
  o->UpdateTransform();
  EXPECT_EQ(o->worldMatrix._41, 1);
  EXPECT_EQ(o->worldMatrix._43, 0);
}

TEST_F(LauncherGameObject, LevelsOfDetailFollowThePlacementAndTheFirstHoldsNoReference) {
  Object body = Make("body");
  const int32_t before = body->GetRefCount();
  // Adding the object as its own first level does not raise its reference count, so it holds no
  // reference to itself.
  body->AddLod(body.Get(), 0);
  EXPECT_EQ(body->GetRefCount(), before);
  body->SetPosition(D3DXVECTOR3(1, 2, 3));  // only its own entry: only itself
  body->UpdateTransform();
  EXPECT_EQ(body->worldMatrix._43, 3);

  Object far = Make("far");
  body->AddLod(far.Get(), 100);
  body->AddLod(nullptr, 200);  // an empty level is skipped
  // SetPosition passes the position on to every non-null level and marks each one dirty.
  // UpdateTransform then moves the far level to x = 5. The null level at 200 is stored but
  // skipped.
  body->SetPosition(D3DXVECTOR3(5, 0, 0));
  EXPECT_EQ(far->GetPosition().x, 5);
  EXPECT_TRUE(far->IsDirty());
  body->UpdateTransform();
  EXPECT_EQ(far->worldMatrix._41, 5);
  EXPECT_EQ(body->GetLodObject(0), body.Get());
  EXPECT_EQ(body->GetLodDistance(1), 100);
  EXPECT_EQ(body->GetLodObject(2), nullptr);
}

TEST_F(LauncherGameObject, BoxesCoverPartsChildrenAndTheShadow) {
  const D3DXMATRIX saved = g_ShadowProjection;
  Object root = Make("root");
  // SetBoxData updates the render box at once: centre z = 1 with half 1 gives a maximum z of 2
  // before any UpdateTransform.
  root->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 1, 1)));
  EXPECT_EQ(root->GetRenderBox().maximum.z, 2);
  root->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
  Object child = Make("child");
  child->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
  child->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
  child->SetPosition(D3DXVECTOR3(10, 0, 0));
  child->shadow = false;
  root->AddChild(child);
  root->shadow = false;
  // Both shadows are off, so nothing is widened. The collision box covers the root's part (-0.5 to
  // 0.5) and the child's part moved to 9..11. The render box spans the root's main box (-1) to the
  // child's 11, which puts its centre at 5.
  root->UpdateTransform();
  EXPECT_FLOAT_EQ(root->GetCollisionBox().minimum.x, -0.5f);
  EXPECT_FLOAT_EQ(root->GetCollisionBox().maximum.x, 11);
  EXPECT_FLOAT_EQ(root->GetRenderBox().maximum.x, 11);
  EXPECT_FLOAT_EQ(root->GetRenderBox().centre.x, 5);

  // A shadow cast down onto z = 0 from a light high above x = 0 widens the
  // render box by the box's shadow.
  const D3DXVECTOR3 at(0, 0, 0), n(0, 0, 1);
  gfx::D3DXPLANE ground;
  gfx::D3DXPlaneFromPointNormal(&ground, &at, &n);
  const gfx::D3DXVECTOR4 light(-1, 0, 1, 0);  // a direction: light falls towards +x, -z
  gfx::D3DXMatrixShadow(&g_ShadowProjection, &light, &ground);
  root->shadow = true;
  root->SetPosition(D3DXVECTOR3(0, 0, 0));
  root->UpdateTransform();
  // With the root's shadow on, only the render box grows; the collision box still ends at 11.
  EXPECT_GT(root->GetRenderBox().maximum.x, 11);
  EXPECT_FLOAT_EQ(root->GetCollisionBox().maximum.x, 11);
  g_ShadowProjection = saved;
}

TEST_F(LauncherGameObject, FindChildSearchesDepthFirstAndGetChildMasksIt) {
  Object root = Make("root");
  Object a = Make("a"), b = Make("b"), deepA = Make("eye"), deepB = Make("eye");
  root->AddChild(a);
  root->AddChild(b);
  a->AddChild(deepA);
  b->AddChild(deepB);
  // The search goes depth first in insertion order, so the "eye" under a is found before the one
  // under b.
  EXPECT_EQ(root->FindChild("eye"), deepA);  // the first subtree in order wins
  EXPECT_EQ(root->FindChild("b"), b);
  EXPECT_EQ(root->FindChild("none"), nullptr);
  EXPECT_EQ(root->GetChild("b"), b);

  // Asking GetChild for a name that is not a direct child leaves an empty entry under that name in
  // the child map. FindChild then meets that entry before searching deeper and returns null, until
  // a direct child of that name is added.
  EXPECT_EQ(root->GetChild("eye"), nullptr);   // not a direct child: entered empty
  EXPECT_EQ(root->FindChild("eye"), nullptr);  // and the empty entry hides the grandchild
  Object direct = Make("eye");
  root->AddChild(direct);
  EXPECT_EQ(root->FindChild("eye"), direct);
}

TEST_F(LauncherGameObject, ChildrenEnterTheSceneAtTheParentsPriority) {
  CPSmartPtr<CPLuaScript> script = Listener();
  Object root = Make("root"), child = Make("child");
  root->AddChild(child);
  child->SetScript(script);
  // SetScript clears staticGeometry on the scripted object only; its parent keeps its own value.
  EXPECT_TRUE(root->staticGeometry);  // only the scripted subtree turns dynamic
  EXPECT_FALSE(child->staticGeometry);
  script->SetPriority(1);
  child->SetScript(nullptr);  // a null script is ignored
  EXPECT_EQ(child->GetScript(), script);

  root->AddToScene(40);
  EXPECT_EQ(script->GetPriority(), 1);  // a running script keeps its priority
  // Scene entry passes down to the child, whose script is told with add_object and the child's
  // address. RemoveFromScene queues delete_object the same way.
  EXPECT_EQ(scripttest::Queued(script), (Texts{"add_object:" + Address(child.Get())}));
  root->RemoveFromScene();
  EXPECT_EQ(scripttest::Queued(script), (Texts{"delete_object:" + Address(child.Get())}));
  child->Release();  // the script's reference
}

TEST_F(LauncherGameObject, SceneEntryStartsTheScriptAndTheAnimationAtThePriority) {
  // LoadScript gives a script that is not yet running, unlike Listener's. Scene entry both starts
  // it and gives it the priority passed to AddToScene, and the animation gets the same priority.
  CPSmartPtr<CPLuaScript> script = LoadScript("listener", "while true do Update() end");
  Object root = Make("root"), child = Make("child");
  root->AddChild(child);
  CPSmartPtr<CPPartAnimation> idle = new CPPartAnimation;
  idle->target = child.Get();
  child->AddAnimation("idle", idle);
  child->SetScript(script);
  root->AddToScene(40);
  EXPECT_EQ(idle->GetPriority(), 40);
  EXPECT_EQ(script->GetPriority(), 40);
  EXPECT_TRUE(script->IsRunning());
  root->RemoveFromScene();
  child->Release();
}

// A flame that only records what is done with it.
class FakeFlame : public CPParticleSystemBase {
 public:
  // FakeFlame keeps only the owner it is given and the flame type. A clone copies the type but not
  // the owner, so the cloner has to set the owner.
  int GetSize() const override { return 1; }
  std::string GetDescription() const override { return "FakeFlame"; }
  void Update() override {}
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  void SetOwner(CPGameObject* o) override { owner = o; }
  CPSmartPtr<CPParticleSystemBase> CloneSystem() const override {
    CPSmartPtr<FakeFlame> copy = new FakeFlame;
    copy->type = type;
    return copy.Get();
  }
  CPGameObject* owner = nullptr;
  int32_t type = 0;
};

class FakeFlameSource : public CPFlameSource {
 public:
  // Each request yields a new FakeFlame carrying the requested type.
  CPSmartPtr<CPParticleSystemBase> CloneFlame(int32_t flameType) override {
    CPSmartPtr<FakeFlame> flame = new FakeFlame;
    flame->type = flameType;
    return flame.Get();
  }
};

TEST_F(LauncherGameObject, StartFlameHangsARunningFlameUnderTheObject) {
  FakeFlameSource source;
  g_pFlameSource = &source;
  Object root = Make("root"), child = Make("child");
  root->AddChild(child);
  child->flameType = 2;
  child->SetPosition(D3DXVECTOR3(3, 0, 0));
  // The root's flameType is -1, so it gets no flame, but the call still reaches the child, whose
  // type is 2.
  root->StartFlame(true);  // no flame here, but the children are visited

  ASSERT_EQ(child->children.size(), 1u);
  const Object flameObject = child->children[0];
  EXPECT_EQ(flameObject->name, "flame");
  EXPECT_EQ(flameObject->kind, RENDER_PART_PARTICLES);
  auto* flame = static_cast<FakeFlame*>(flameObject->GetParticleSystem());
  ASSERT_NE(flame, nullptr);
  EXPECT_EQ(flame->type, 2);
  EXPECT_EQ(flame->owner, flameObject.Get());
  EXPECT_EQ(flame->GetPriority(), CPGameObject::kFlamePriority);
  EXPECT_TRUE(flame->IsRunning());
  // After the flame is hung, the child's flameType is reset to -1, the value of a new object. The
  // child has also been transformed, so the flame object stands at the child's x = 3.
  EXPECT_EQ(child->flameType, -1);
  EXPECT_FALSE(child->IsDirty());
  EXPECT_EQ(flameObject->worldMatrix._41, 3);

  // A clone of the flame object clones its particle system.
  Object copy = Make("");
  // Cloning a particle object clones its particle system through CloneSystem and sets the copy's
  // owner to the clone.
  copy->CloneFrom(flameObject);
  auto* copied = static_cast<FakeFlame*>(copy->GetParticleSystem());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, flame);
  EXPECT_EQ(copied->owner, copy.Get());

  // Leaving the scene stops the particle system.
  flameObject->AddToScene(10);
  flameObject->RemoveFromScene();
  EXPECT_FALSE(flame->IsRunning());
}

class RecordingCreature : public CPCreatureHooks {
 public:
  // Each hook appends a line. Die records the point's x, the amount, the extra value and the quiet
  // flag, and ignores the direction.
  void Animate() override { calls.push_back("animate"); }
  void Update() override { calls.push_back("update"); }
  void Die(const D3DXVECTOR3& point, const D3DXVECTOR3&, float amount, int32_t extra, bool quiet) override {
    calls.push_back("die " + std::to_string(point.x) + " " + std::to_string(amount) + " " +
                    std::to_string(extra) + (quiet ? " quiet" : ""));
  }
  Texts calls;
};

TEST_F(LauncherGameObject, DamageTellsTheScriptUnlessQuietAndAlwaysTheCreature) {
  CPSmartPtr<CPLuaScript> script = Listener();
  RecordingCreature creature;
  Object o = Make("monster");
  o->SetScript(script);
  o->creatureAI = &creature;
  const D3DXVECTOR3 point(1, 0, 0), direction(0, 1, 0);
  // Only the call that is not quiet reaches the script, as "damage:" with two decimals. Both calls
  // reach the creature's Die, so two lines are recorded.
  o->Damage(point, direction, 1.5f, 7, false);
  o->Damage(point, direction, 2.0f, 8, true);
  EXPECT_EQ(scripttest::Queued(script), Texts{"damage:1.50"});
  EXPECT_EQ(creature.calls, (Texts{"die 1.000000 1.500000 7", "die 1.000000 2.000000 8 quiet"}));
  o->AnimateCreature();
  o->UpdateCreature();
  // AnimateCreature and UpdateCreature each add one line to the two from Damage.
  EXPECT_EQ(creature.calls.size(), 4u);
  // The stack creature must not stay reachable from the object after this test.
  o->creatureAI = nullptr;
}

TEST_F(LauncherGameObject, SetAnimationReachesEveryChildWhateverTheKind) {
  CPSmartPtr<CPAnimation> walk = new CPAnimation("walk"), run = new CPAnimation("run");
  Object root = Make("root");  // kind 5: passes the request on
  Object legs = Make("legs", RENDER_PART_ANIMATED);
  CPSmartPtr<CPAnimatedObject> part = new CPAnimatedObject;
  part->SetOwner(legs.Get());
  part->AddAnimation("walk", walk);
  part->AddAnimation("run", run);
  legs->renderPart = part.Get();
  root->AddChild(legs);

  SPAnimationRequest request;
  request.name = "run";
  // The root has no animated part, so the request goes on to its children. The legs, of the
  // animated kind, pass it to their part, which makes "run" current.
  root->SetAnimation(request, false);
  EXPECT_EQ(part->GetCurrentAnimation(), run);
  EXPECT_EQ(part->GetCurrentName(), "run");
  request.name = "walk";
  legs->kind = RENDER_PART_MESH;  // another kind does not act itself
  // With the legs' kind changed, the same part ignores the request for "walk" and "run" stays
  // current.
  root->SetAnimation(request, false);
  EXPECT_EQ(part->GetCurrentAnimation(), run);
  part->SetOwner(nullptr);
}

TEST_F(LauncherGameObject, AnIgnoredParentHidesItsChildrenFromASegment) {
  Object root = Make("root"), child = Make("child");
  child->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
  // The root's part spans z 4..6 and lies off the ray along y = 0, z = 0. Only the child's part,
  // at x -1..1, is hit, at distance 9 from x = -10.
  root->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(1, 1, 1)));
  root->AddChild(child);
  root->UpdateTransform();
  auto query = [] {
    CPRayQuery q;
    q.origin = D3DXVECTOR3(-10, 0, 0);
    q.direction = D3DXVECTOR3(1, 0, 0);
    q.distance = 100;
    return q;
  };
  CPRayQuery hit = query();
  EXPECT_TRUE(root->IntersectSegment(hit));
  EXPECT_EQ(hit.hitObject, child);
  EXPECT_FLOAT_EQ(hit.distance, 9);

  CPRayQuery ignored = query();
  // Ignoring the root also skips its whole subtree, so the child is not hit either, and hitObject
  // stays null.
  ignored.ignored = root.Get();
  EXPECT_FALSE(root->IntersectSegment(ignored));
  EXPECT_EQ(ignored.hitObject, nullptr);
}

TEST_F(LauncherGameObject, ApplyMaterialGivesTheFlameMaterialToMeshesDownTheTree) {
  CPSmartPtr<CPMaterial> burnt = new CPMaterial(1, nullptr, nullptr);
  Object root = Make("root"), mesh = Mesh("hull");
  root->AddChild(mesh);
  mesh->flameMaterial = burnt;
  root->ApplyMaterial();  // root has none, the child still gets its own
  EXPECT_EQ(mesh->GetRenderObject()->GetMaterial(), burnt);
}

TEST_F(LauncherGameObject, LoadDescriptionParsesTheFileOrSaysWhyNot) {
  // The second file's mass element is never closed, so it does not parse. ClearPathCache comes
  // after writing, so the new files are looked up afresh.
  folder.Write("Data/Descriptions/crate.xml", "<object name=\"crate\"><mass value=\"2.5\"/></object>");
  folder.Write("Data/Descriptions/broken.xml", "<object><mass></object>");
  win::ClearPathCache();
  Object o = Make("crate");
  o->descriptionName = "crate.xml";
  ASSERT_TRUE(o->LoadDescription());
  const TiXmlElement* root = o->GetDescriptionDocument().RootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Attribute("name"), "crate");
  EXPECT_STREQ(root->FirstChildElement("mass")->Attribute("value"), "2.5");

  // A clone takes its own copy of the document.
  Object copy = Make("");
  copy->CloneFrom(o);
  ASSERT_NE(copy->GetDescriptionDocument().RootElement(), nullptr);
  EXPECT_NE(copy->GetDescriptionDocument().RootElement(), root);

  o->descriptionName = "broken.xml";
  // A parse error and a missing file both make LoadDescription return false.
  EXPECT_FALSE(o->LoadDescription());
  o->descriptionName = "missing.xml";
  EXPECT_FALSE(o->LoadDescription());
}

TEST_F(LauncherGameObject, TheDemoCarDescriptionReadsAsTheCarExpectsIt) {
  // The demo car's description is read from the source tree and copied into the test folder, so it
  // loads through the same path as the others.
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Data/Descriptions/jeep.xml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  folder.Write("Data/Descriptions/jeep.xml", text.str());
  win::ClearPathCache();
  Object jeep = Make("jeep");
  jeep->descriptionName = "jeep.xml";
  ASSERT_TRUE(jeep->LoadDescription());
  // TiXmlHandle takes a non-const pointer, hence the const_cast on the read-only document.
  const TiXmlHandle document(const_cast<TiXmlDocument*>(&jeep->GetDescriptionDocument()));
  const TiXmlElement* wheels =
      document.FirstChild("physics").FirstChild("geometry").FirstChild("wheels").ToElement();
  ASSERT_NE(wheels, nullptr);
  int count = 0;
  EXPECT_EQ(wheels->QueryIntAttribute("count", &count), TIXML_SUCCESS);
  EXPECT_EQ(count, 4);
  const TiXmlElement* shadow = document.FirstChild("render").FirstChild("shadow").ToElement();
  ASSERT_NE(shadow, nullptr);
  EXPECT_STREQ(shadow->Attribute("name"), "jeep_shadow");
}

class RecordingBody : public CPPhysicBody {
 public:
  // The body records the last position and rotation it was given and counts every SetActive call.
  void SetPosition(const D3DXVECTOR3& p) override { position = p; }
  void SetRotation(const D3DXQUATERNION& q) override { rotation = q; }
  bool IsActive() const override { return active; }
  void SetActive(bool a) override {
    active = a;
    ++switches;
  }
  D3DXVECTOR3 position{0, 0, 0};
  D3DXQUATERNION rotation{0, 0, 0, 1};
  bool active = true;
  int switches = 0;
};

TEST_F(LauncherGameObject, PlacementMovesTheRigidBodyFirst) {
  RecordingBody rigid, animated;
  Object o = Make("car");
  o->physicData = new CPPhysicData(o.Get());
  o->physicData->animatedBody = &animated;
  o->SetPosition(D3DXVECTOR3(1, 2, 3));
  // With only an animated body present, placement moves that body.
  EXPECT_EQ(animated.position.z, 3);  // only the animated body: it moves
  o->physicData->rigidBody = &rigid;
  o->SetPosition(D3DXVECTOR3(4, 5, 6));
  o->SetRotation(D3DXQUATERNION(0, 0, 1, 0));
  EXPECT_EQ(rigid.position.x, 4);
  EXPECT_EQ(rigid.rotation.z, 1);
  // Once a rigid body exists, position and rotation go only to it, and the animated body stays at
  // x = 1.
  EXPECT_EQ(animated.position.x, 1);  // the rigid body wins
}

class FlatWorld : public CPPhysicWorldBase {
 public:
  // Making a FlatWorld makes it the world that GetPhysicWorld returns, as the check below shows.
  float GetGroundHeight(const D3DXVECTOR3&) const override { return 0.0f; }
};

TEST_F(LauncherGameObject, LeavingThePhysicsWorldSwitchesTheBodyOff) {
  FlatWorld world;
  EXPECT_EQ(GetPhysicWorld(), &world);
  RecordingBody rigid;
  Object o = Make("barrel");
  o->physicData = new CPPhysicData(o.Get());
  o->physicData->rigidBody = &rigid;
  o->physicData->active = true;
  world.AddObject(o.Get());
  EXPECT_TRUE(world.Contains(o.Get()));
  world.RemoveObject(o.Get());
  EXPECT_FALSE(world.Contains(o.Get()));
  // Removal switches off both the data's active flag and the body itself.
  EXPECT_FALSE(o->physicData->active);
  EXPECT_FALSE(rigid.active);
  world.RemoveObject(o.Get());  // already off: not switched again
  EXPECT_EQ(rigid.switches, 1);
}

TEST_F(LauncherGameObject, MassesAreDividedByStatisticCountedAsOneWhenNotPositive) {
  struct Case {
    int32_t statistic;
    float mass;
  };
  // Masses are divided by cfg::statistic, and a value of 0 or less is treated as 1. So 12 stays 12
  // for 0 and -3, and 4 gives 12 / 4 = 3.
  for (const Case& c : {Case{0, 12}, Case{-3, 12}, Case{4, 3}}) {
    cfg::statistic = c.statistic;
    CPPhysicData data(nullptr);
    data.SetMassParams(1, 2, 3, 12);
    data.AddBox(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1), 1, 1, 1, 12);
    data.AddCylinder(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1), 2, 4, 12);
    EXPECT_EQ(data.GetMassShape().mass, c.mass) << c.statistic;
    EXPECT_EQ(data.GetGeometries()[0].mass, c.mass);
    EXPECT_EQ(data.GetGeometries()[1].mass, c.mass);
    // The shape takes the sizes second, first, third.
    EXPECT_EQ(data.GetMassShape().size[0], 2);
    EXPECT_EQ(data.GetMassShape().size[1], 1);
    EXPECT_EQ(data.GetGeometries()[1].size[1], 4);
    EXPECT_EQ(data.GetGeometries()[1].diameter, 2);
  }
  // statistic is a global, so it is put back to 0 for later tests.
  cfg::statistic = 0;
}

class Car : public CPAbstractObject {
 public:
  // A bare car, just enough to give the prototype a car that the clone must not receive.
  int GetSize() const override { return 1248; }
  std::string GetDescription() const override { return "CPCar"; }
};

TEST_F(LauncherGameObject, CloneFromCopiesDeepWhatIsOwnAndSharesWhatIsShared) {
  CPSmartPtr<CPLuaScript> script = Listener();
  CPSmartPtr<CPMaterial> skin = new CPMaterial(1, nullptr, nullptr),
                         shade = new CPMaterial(2, nullptr, nullptr);
  Object proto = Mesh("tank");
  proto->GetRenderObject()->SetMaterial(skin);
  proto->shadowMaterial = shade;
  proto->flameType = 3;
  proto->collision = false;
  proto->param = "p";
  proto->shadow = false;
  proto->SetScript(script);
  proto->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
  proto->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2)));
  proto->SetPosition(D3DXVECTOR3(7, 0, 0));
  proto->AddLod(proto.Get(), 0);
  proto->SetCar(new Car);
  proto->physicData = new CPPhysicData(proto.Get());
  proto->physicData->SetMassParams(1, 1, 1, 5);
  proto->physicData->AddBox(D3DXVECTOR3(0, 0, 1), D3DXQUATERNION(0, 0, 0, 1), 1, 2, 3, 5);
  Object turret = Make("turret", RENDER_PART_SPRITE);
  CPSmartPtr<CPSprite> glow = new CPSprite(0.5f);
  glow->SetOwner(turret.Get());
  glow->SetMaterial(skin);
  glow->viewAngle = 0.3f;
  turret->renderPart = glow.Get();
  Object lamp = Make("lamp", RENDER_PART_LIGHT);
  CPSmartPtr<CPLight> light = new CPLight;
  light->light.Range = 30;
  lamp->renderPart = light.Get();
  proto->AddChild(turret);
  proto->AddChild(lamp);
  proto->UpdateTransform();

  Object clone = Make("");
  // The clone gets its own mesh, parts, physics data and children, each owned by the clone's side.
  // Materials and the script stay shared. collision, param, the levels of detail and the car are
  // left at their defaults.
  clone->CloneFrom(proto);
  EXPECT_EQ(clone->name, "tank");
  EXPECT_EQ(clone->kind, RENDER_PART_MESH);
  CPRenderObject* mesh = clone->GetRenderObject();
  ASSERT_NE(mesh, nullptr);
  EXPECT_NE(mesh, proto->GetRenderObject());
  EXPECT_EQ(mesh->GetOwner(), clone.Get());  // drawn where the clone stands
  EXPECT_EQ(mesh->GetMaterial(), skin);
  EXPECT_EQ(mesh->indices, proto->GetRenderObject()->indices);
  EXPECT_EQ(clone->shadowMaterial, shade);
  EXPECT_EQ(clone->flameType, 3);
  EXPECT_EQ(clone->GetScript(), script);
  EXPECT_FALSE(clone->shadow);
  EXPECT_TRUE(clone->collision);  // not copied
  EXPECT_EQ(clone->param, "");
  EXPECT_EQ(clone->GetLodCount(), 0u);
  EXPECT_EQ(clone->GetCar(), nullptr);
  EXPECT_FALSE(clone->IsDirty());
  // The clone is placed on copy: it is not dirty and already stands at the prototype's x = 7.
  EXPECT_EQ(clone->worldMatrix._41, 7);
  ASSERT_EQ(clone->parts.size(), 1u);
  EXPECT_NE(clone->parts[0], proto->parts[0]);
  EXPECT_EQ(clone->GetMainBox().GetHalfExtents().x, 2);

  ASSERT_TRUE(clone->physicData);
  EXPECT_NE(clone->physicData, proto->physicData);
  EXPECT_EQ(clone->physicData->GetOwner(), clone.Get());
  EXPECT_EQ(clone->physicData->GetMassShape().mass, 5);
  ASSERT_EQ(clone->physicData->GetGeometries().size(), 1u);
  EXPECT_EQ(clone->physicData->GetGeometries()[0].position.z, 1);

  ASSERT_EQ(clone->children.size(), 2u);
  const Object cloneTurret = clone->GetChild("turret");
  ASSERT_TRUE(cloneTurret);
  EXPECT_NE(cloneTurret, turret);
  EXPECT_EQ(cloneTurret->parent, clone.Get());
  CPSprite* sprite = cloneTurret->GetSprite();
  ASSERT_NE(sprite, nullptr);
  EXPECT_NE(sprite, glow.Get());
  EXPECT_EQ(sprite->GetOwner(), cloneTurret.Get());
  EXPECT_EQ(sprite->GetMaterial(), skin);
  EXPECT_EQ(sprite->viewAngle, 0.3f);
  EXPECT_EQ(sprite->GetHalfSize(), 0.5f);
  CPLight* cloneLight = clone->GetChild("lamp")->GetLight();
  ASSERT_NE(cloneLight, nullptr);
  EXPECT_NE(cloneLight, light.Get());
  EXPECT_EQ(cloneLight->light.Range, 30);
  EXPECT_EQ(cloneLight->GetOwner(), clone->GetChild("lamp").Get());
}

// A box turned and lifted off its owner's origin, as a car body's box
// stands on the ground: the clone's box lies where the prototype's does.
TEST_F(LauncherGameObject, CloneFromKeepsWhereEachBoxIsPlaced) {
  Object proto = Mesh("truck");
  CPSmartPtr<CPObb> body = new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.1f, 2.6f, 0.5f));
  D3DXMATRIX turn, lift;
  gfx::D3DXMatrixRotationZ(&turn, gfx::D3DX_PI / 2);
  gfx::D3DXMatrixTranslation(&lift, 0, 0, 1);
  // With row vectors the box is turned a quarter about z and then lifted 1 along z. Its 2.6
  // half-length therefore lies along x, and it sits from 0.5 to 1.5 above its owner.
  body->localMatrix = turn * lift;
  proto->parts.push_back(body);
  proto->SetPosition(D3DXVECTOR3(3, 4, 5));
  proto->UpdateTransform();

  Object clone = Make("");
  clone->CloneFrom(proto);
  clone->SetPosition(D3DXVECTOR3(3, 4, 5));
  clone->UpdateTransform();
  const CPBoundingBox& mine = clone->GetCollisionBox();
  const CPBoundingBox& theirs = proto->GetCollisionBox();
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(mine.minimum[axis], theirs.minimum[axis], 1e-5f) << axis;
    EXPECT_NEAR(mine.maximum[axis], theirs.maximum[axis], 1e-5f) << axis;
  }
  // The owner is at (3, 4, 5), so the minimum x is 3 - 2.6 and z spans 5 + 1 - 0.5 = 5.5 to 6.5.
  EXPECT_NEAR(mine.minimum.x, 3 - 2.6f, 1e-5f);  // turned: its length across x
  EXPECT_NEAR(mine.minimum.z, 5.5f, 1e-5f);      // lifted: on the ground, not round the origin
  EXPECT_NEAR(mine.maximum.z, 6.5f, 1e-5f);
}

TEST_F(LauncherGameObject, APartOutlivingItsObjectNoLongerReachesIt) {
  CPSmartPtr<CPRenderObject> mesh;
  {
    Object o = Mesh("crate");
    mesh = o->GetRenderObject();
  }
  // Once the object has been collected, the mesh that outlived it reports no owner.
  for (int i = 0; i < 4 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  EXPECT_EQ(mesh->GetOwner(), nullptr);
  std::vector<SPVertex> vertices(3);
  std::vector<uint16_t> indices(3);
  // Without an owner, the mesh writes the world vertices it stored when built, where vertex 1 has
  // x = 1.
  mesh->WriteVertices(vertices.data(), indices.data(), 0);  // writes the stored copy
  EXPECT_EQ(vertices[1].x, 1);
}

}  // namespace
