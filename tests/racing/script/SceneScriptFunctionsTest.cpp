// The scene object and track path script functions: finding, placing,
// turning, measuring, cloning and seeing objects, and reading the path ring.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PObb.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PSpline.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "tests/racing/script/RacingScriptTest.h"
#include "tests/racing/world/PathTestSupport.h"

using gfx::D3DXVECTOR3;

namespace {

using racingtest::RacingScriptTest;
using scripttest::Texts;
using ::testing::HasSubstr;

// Results as the scripts print them.
std::string Text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.14g", static_cast<double>(value));
  return text;
}

class SceneFunctions : public RacingScriptTest {
 protected:
  void SetUp() override {
    RacingScriptTest::SetUp();
    cfg::ResetToDefaults();
  }
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    cfg::ResetToDefaults();
    RacingScriptTest::TearDown();
  }

  CPSmartPtr<CPGameObject> Object(const std::string& name, CPGameObject* parent = nullptr) {
    CPSmartPtr<CPGameObject> object = new CPGameObject(name);
    object->shadow = false;
    if (parent) parent->AddChild(object);
    return object;
  }

  // A level whose path is a ring of six lines along +x, their centres moved
  // 30 units apart (x = 0, 30, ..., 150), so that at most one lies within
  // 20 units of any point.
  void LevelWithPath() {
    level = std::make_unique<CPLevel>();
    level->pathSpline = racingtest::StraightSixLinePath(folder);
    const auto& lines = level->pathSpline->GetLines();
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i)
      lines[i]->centre = D3DXVECTOR3(30.0f * static_cast<float>(i), 0, 2);
  }

  std::unique_ptr<CPLevel> level;
};

// ---- Finding ------------------------------------------------------------------

TEST_F(SceneFunctions, FindObjectSearchesTheChildMapThenEachChildDepthFirst) {
  CPSmartPtr<CPGameObject> root = Object("root");
  CPSmartPtr<CPGameObject> first = Object("first", root.Get());
  CPSmartPtr<CPGameObject> second = Object("second", root.Get());
  CPSmartPtr<CPGameObject> deep = Object("x", Object("middle", first.Get()).Get());
  CPSmartPtr<CPGameObject> shallow = Object("x", second.Get());
  SetHandle("root", root.Get());

  // Two levels down under the first child wins over one level down under
  // the second: children are searched in order, each to its depth.
  const int held = deep->GetRefCount();
  ASSERT_EQ(Run("found = FindObject(root, 'x')"), "");
  lua_getglobal(L, "found");
  EXPECT_EQ(lua_touserdata(L, -1), deep.Get());
  lua_pop(L, 1);
  // The script holds a reference of its own.
  EXPECT_EQ(deep->GetRefCount(), held + 1);
  deep->Release();

  // A child of that name in the parent's own map comes first.
  CPSmartPtr<CPGameObject> own = Object("x", root.Get());
  ASSERT_EQ(Run("found = FindObject(root, 'x')"), "");
  lua_getglobal(L, "found");
  EXPECT_EQ(lua_touserdata(L, -1), own.Get());
  lua_pop(L, 1);
  own->Release();

  // Nothing found, or no parent: a null handle, not nil.
  EXPECT_EQ(Calls("local a, b = FindObject(root, 'nobody'), FindObject(nil, 'x') "
                  "R(type(a), type(b), a == nil)"),
            (Texts{"userdata", "userdata", "false"}));
  EXPECT_THAT(Run("FindObject(root, {})"), HasSubstr("bad argument #2 to 'FindObject'"));
}

// ---- Flags, bodies and animations ----------------------------------------------

class CPFixedBody : public CPPhysicBody {
 public:
  void SetPosition(const D3DXVECTOR3& p) override { position = p; }
  void SetRotation(const gfx::D3DXQUATERNION&) override {}
  bool IsActive() const override { return true; }
  void SetActive(bool) override {}
  D3DXVECTOR3 position{0, 0, 0};
};

TEST_F(SceneFunctions, VisibilityAndRigidBodies) {
  CPSmartPtr<CPGameObject> object = Object("crate");
  SetHandle("o", object.Get());
  ASSERT_EQ(Run("SetObjectVisible(o, false)"), "");
  EXPECT_FALSE(object->visible);
  ASSERT_EQ(Run("SetObjectVisible(o, 1) SetObjectVisible(nil, false)"), "");
  EXPECT_TRUE(object->visible);

  EXPECT_EQ(Calls("R(IsRigid(o), IsRigid(nil))"), (Texts{"false", "false"}));
  CPFixedBody body;
  object->physicData = new CPPhysicData(object.Get());
  EXPECT_EQ(Calls("R(IsRigid(o))"), Texts{"false"});
  object->physicData->rigidBody = &body;
  EXPECT_EQ(Calls("R(IsRigid(o))"), Texts{"true"});

  // A placement moves the body with the object.
  ASSERT_EQ(Run("SetPosition(o, 1, 2, 3)"), "");
  EXPECT_EQ(body.position, D3DXVECTOR3(1, 2, 3));
  object->physicData->rigidBody = nullptr;
}

// ---- Placement ------------------------------------------------------------------

TEST_F(SceneFunctions, APlacementIsSeenAtOnceByPositionAndBox) {
  CPSmartPtr<CPGameObject> object = Object("crate");
  object->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 2, 1)));
  SetHandle("o", object.Get());
  EXPECT_EQ(Calls("SetPosition(o, 10, -5, 0.5) R(GetPosition(o)) R(GetBBoxInfo(o))"),
            (Texts{"10", "-5", "0.5", "10", "-5", "1.5", "9", "-7", "0.5", "11", "-3", "2.5"}));
  EXPECT_FLOAT_EQ(object->worldMatrix._41, 10.0f);
}

TEST_F(SceneFunctions, WithoutAnObjectThePlacementReadsGiveNils) {
  EXPECT_EQ(Calls("R(GetPosition(nil))"), (Texts{"nil", "nil", "nil"}));
  EXPECT_EQ(Calls("R(GetBBoxInfo(42))"), Texts(9, "nil"));
  EXPECT_EQ(Run("SetPosition(nil, 1, 2, 3) SetRotation(nil, 1, 2, 3)"), "");
}

TEST_F(SceneFunctions, SetRotationTurnsAboutXThenYThenZ) {
  CPSmartPtr<CPGameObject> object = Object("crate");
  SetHandle("o", object.Get());
  ASSERT_EQ(Run("SetRotation(o, 0, 0, 0)"), "");
  const gfx::D3DXQUATERNION& q = object->GetRotation();
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);

  // x then y: the y axis goes to z and then to x (turned the other way round
  // it would end on z).
  ASSERT_EQ(Run("SetRotation(o, math.pi / 2, math.pi / 2, 0)"), "");
  EXPECT_NEAR(object->worldMatrix._21, 1.0f, 1e-5);
  EXPECT_NEAR(object->worldMatrix._22, 0.0f, 1e-5);
  EXPECT_NEAR(object->worldMatrix._23, 0.0f, 1e-5);
}

// ---- Clones and animations ---------------------------------------------------------

TEST_F(SceneFunctions, CloneGivesANewObjectNamedAfterThePrototype) {
  CPSmartPtr<CPGameObject> prototype = Object("barrel");
  prototype->SetPosition(D3DXVECTOR3(4, 5, 6));
  Object("lid", prototype.Get());
  SetHandle("p", prototype.Get());
  ASSERT_EQ(Run("copy = Clone(p)"), "");
  lua_getglobal(L, "copy");
  auto* copy = static_cast<CPGameObject*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, prototype.Get());
  EXPECT_EQ(copy->name, "barrel");
  EXPECT_EQ(copy->GetPosition(), D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(copy->children.size(), 1u);
  EXPECT_FALSE(copy->IsInScene());
  EXPECT_EQ(copy->GetRefCount(), 1);  // the script's
  copy->Release();

  EXPECT_EQ(Calls("R(type(Clone(nil)))"), Texts{"userdata"});
}

TEST_F(SceneFunctions, StartAnimationPlaysTheNamedAnimationOnTheObjectAndItsChildren) {
  CPSmartPtr<CPAnimation> walk = new CPAnimation("walk"), run = new CPAnimation("run");
  CPSmartPtr<CPGameObject> root = Object("root");
  CPSmartPtr<CPGameObject> legs = Object("legs", root.Get());
  legs->kind = RENDER_PART_ANIMATED;
  CPSmartPtr<CPAnimatedObject> part = new CPAnimatedObject;
  part->SetOwner(legs.Get());
  part->AddAnimation("walk", walk);
  part->AddAnimation("run", run);
  legs->renderPart = part.Get();
  SetHandle("o", root.Get());

  ASSERT_EQ(Run("StartAnimation(o, 'run', 2, nil)"), "");
  EXPECT_EQ(part->GetCurrentName(), "run");
  EXPECT_EQ(part->GetCurrentAnimation(), run);
  ASSERT_EQ(Run("StartAnimation(o, 'nothing', 0) StartAnimation(nil, 'walk', 0)"), "");
  EXPECT_EQ(part->GetCurrentName(), "run");
  part->SetOwner(nullptr);
}

// ---- Seeing --------------------------------------------------------------------------

TEST_F(SceneFunctions, CheckVisibleAsksTheRaceCamerasFirstView) {
  CPSmartPtr<CPGameObject> object = Object("crate");
  object->parts.push_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
  SetHandle("o", object.Get());
  EXPECT_EQ(Calls("SetPosition(o, 0, 0, 0) R(CheckVisible(o))"), Texts{"false"});  // no level

  level = std::make_unique<CPLevel>();
  EXPECT_EQ(Calls("R(CheckVisible(o))"), Texts{"false"});  // no camera
  level->camera = new CPCamera();
  CPSmartPtr<CPPerspectiveCamera> view = level->camera->GetView();
  view->m_vEye = D3DXVECTOR3(0, -10, 0);
  view->m_vTarget = D3DXVECTOR3(0, 0, 0);
  view->m_vUp = D3DXVECTOR3(0, 0, 1);
  view->m_fFieldOfView = 1.0f;
  view->m_fNear = 1.0f;
  view->m_fFar = 100.0f;
  view->m_bViewChanged = view->m_bProjectionChanged = true;
  view->Update();

  EXPECT_EQ(Calls("R(CheckVisible(o), CheckVisible(nil))"), (Texts{"true", "false"}));
  // Behind the eye.
  EXPECT_EQ(Calls("SetPosition(o, 0, -30, 0) R(CheckVisible(o))"), Texts{"false"});
  // Far off to the side.
  EXPECT_EQ(Calls("SetPosition(o, 500, 10, 0) R(CheckVisible(o))"), Texts{"false"});
}

// ---- The track path ------------------------------------------------------------------

TEST_F(SceneFunctions, PathPointsFollowTheBuildingOrderFromPointZeroAndWrap) {
  LevelWithPath();
  struct Case {
    const char* index;
    float x;
  };
  // Along `previous`: the line built after, against the driving order.
  for (const Case& c : {Case{"0", 0}, Case{"1", 30}, Case{"2", 60}, Case{"6", 0}, Case{"7", 30},
                        Case{"-3", 0}, Case{"12", 0}, Case{"'x'", 0}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Calls(std::string("R(GetSplineLinePoint(") + c.index + "))"), (Texts{Text(c.x), "0", "2"}));
  }
  EXPECT_EQ(Calls("R(GetSplineLineCount())"), Texts{"1"});
}

TEST_F(SceneFunctions, TheClosestLineCentreIsTheMatchMovedKPoints) {
  LevelWithPath();
  // The straight path heads along +x, angle pi; the result turns it back a
  // quarter.
  const std::string angle = Text(3.1415927f - 1.5707964f);
  struct Case {
    const char* call;
    Texts seen;
  };
  for (const Case& c :
       // Ahead in the driving order (`next`) is towards the lines built
       // before.
       {Case{"62, 5, 99, 0", {"60", "0", "0.5", angle}}, Case{"62, 5, 99, 2", {"0", "0", "0.5", angle}},
        Case{"62, 5, 99, -1", {"90", "0", "0.5", angle}}, Case{"62, 5, 99, 8", {"0", "0", "0.5", angle}},
        Case{"62, 5, 99, 1", {"30", "0", "0.5", angle}},
        // Only point 0 is near, and point 0 is never tested.
        Case{"2, 0, 0, 0", {"0"}}, Case{"500, 500, 0, 0", {"0"}}}) {
    SCOPED_TRACE(c.call);
    const std::string code = std::string("local r = {GetClosestLineCenter(") + c.call +
                             ")} if r[1] then R(unpack(r)) else R(table.getn(r)) end";
    EXPECT_EQ(Calls(code), c.seen);
  }
}

TEST_F(SceneFunctions, WithoutALevelOrPathThePathFunctionsGiveNothing) {
  EXPECT_EQ(Calls("R(select('#', GetSplineLinePoint(1)), select('#', GetClosestLineCenter(0, 0, 0, 0)))"),
            (Texts{"0", "0"}));
  level = std::make_unique<CPLevel>();
  EXPECT_EQ(Calls("R(select('#', GetSplineLinePoint(1)), select('#', GetClosestLineCenter(0, 0, 0, 0)))"),
            (Texts{"0", "0"}));
  level->pathSpline = new CPSpline();  // no lines
  EXPECT_EQ(Calls("R(select('#', GetSplineLinePoint(1)), select('#', GetClosestLineCenter(0, 0, 0, 0)))"),
            (Texts{"0", "0"}));
}

}  // namespace
