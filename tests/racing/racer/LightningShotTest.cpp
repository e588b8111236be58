// The arc shot: its nine parameters and ribbon, its growth and expiry, the
// ribbon facing the camera, strikes on racers, its class in the templates
// file, and the ribbon drawn offscreen between the start and the head.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PRenderObject.h"
#include "racing/racer/PLightningShot.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/racing/BoxedObject.h"
#include "tests/racing/RaceFrameTest.h"
#include "tests/racing/racer/RecordingShot.h"

using gfx::D3DXVECTOR3;

namespace {

using Arc = CPSmartPtr<CPLightningShot>;

// What StartLighting passes, with a silent sound.
std::vector<std::string> ArcParameters(const std::string& texture = "razlom.dds",
                                       const std::string& effect = "light_nofog.fx") {
  // The order is the one the getters read: a first field not checked here, speed 10, damage 1.5,
  // half width 1.5, texture, effect, material flags, hit effect and sound spec.
  return {"enemy", "10", "1.5", "1.5", texture, effect, "103", "sparks", "none"};
}

// A racer with a collision box of half side 1 at the point.
CPSmartPtr<CPPlayer> BoxedRacer(const D3DXVECTOR3& at) {
  // The box is placed by its centre, so at (8, 0, 0) it spans x 7 to 9.
  return racingtest::Boxed(CPSmartPtr<CPPlayer>(new CPPlayer("racer")), at);
}

// A level with a camera whose eye turns the ribbon, a log of sparks launches, and half-second
// frames.
class LightningShot : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    level = std::make_unique<CPLevel>();
    level->camera = new CPCamera();
    log = racertest::RecordTemplates(*GetShotFactory(), {"sparks"});
    // Frames of 0.5 s at speed 10 grow the arc by 5 units a step.
    g_FrameDelta = 0.5f;
  }
  // The level goes first, then the singletons with repeated garbage passes, and then the globals
  // that SetUp changed are put back.
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    g_FrameDelta = 0.0f;
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // Launch damage 10 is not below 0, so it replaces the parameter's 1.5.
  Arc Launched(const D3DXVECTOR3& from, const D3DXVECTOR3& direction) {
    Arc arc = new CPLightningShot("arc");
    EXPECT_TRUE(arc->Setup(ArcParameters()));
    arc->Launch(from, direction, 10.0f, nullptr, nullptr);
    return arc;
  }
  void SetEye(const D3DXVECTOR3& eye) { level->camera->GetView()->m_vEye = eye; }
  // The world-space position of ribbon corner i.
  D3DXVECTOR3 Corner(const Arc& arc, int i) const {
    const SPVertex& v = arc->GetRibbon()->worldVertices[static_cast<size_t>(i)];
    return D3DXVECTOR3(v.x, v.y, v.z);
  }

  std::unique_ptr<CPLevel> level;
  racertest::LaunchLog log;
};

// The corners come from a cross product and a normalisation, so they are compared within 1e-5
// rather than exactly.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(LightningShot, SetupReadsNineParametersAndMakesTheRibbon) {
  Arc arc = new CPLightningShot("arc");
  ASSERT_TRUE(arc->Setup(ArcParameters()));
  EXPECT_EQ(arc->GetSpeed(), 10.0f);
  EXPECT_EQ(arc->GetArcDamage(), 1.5f);
  EXPECT_EQ(arc->GetHalfWidth(), 1.5f);
  EXPECT_EQ(arc->GetTexture(), "razlom.dds");
  EXPECT_EQ(arc->GetEffect(), "light_nofog.fx");
  EXPECT_EQ(arc->GetMaterialFlags(), 103);
  EXPECT_EQ(arc->GetHitEffect(), "sparks");
  EXPECT_EQ(arc->GetSoundSpec(), "none");
  // The shot's name is CPShot, though its description is CPLightningShot (see the templates test).
  EXPECT_EQ(arc->GetName(), "CPShot");
  CPRenderObject* ribbon = arc->GetRibbon();
  ASSERT_NE(ribbon, nullptr);
  EXPECT_EQ(arc->GetRenderObject(), ribbon);
  // Two triangles over four corners: 0 and 3 at the start, 1 and 2 at the head, as the facing test
  // checks.
  EXPECT_EQ(ribbon->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  ASSERT_EQ(ribbon->modelVertices.size(), 4u);
  ASSERT_EQ(ribbon->worldVertices.size(), 4u);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ribbon->worldVertices[i].u, uv[i][0]);
    EXPECT_EQ(ribbon->worldVertices[i].v, uv[i][1]);
    // x is 0 on every corner until an update places the ribbon.
    EXPECT_EQ(ribbon->worldVertices[i].x, 0.0f);
  }
  // An arc makes no clone; the templates test shows a spawn flying the instance itself.
  EXPECT_FALSE(arc->Clone());

  // Launch damage: 0 or more replaces the parameter's, below 0 keeps it.
  arc->Launch(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 0, 0), -1.0f, nullptr, nullptr);
  EXPECT_EQ(arc->GetArcDamage(), 1.5f);
  arc->Launch(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 0, 0), 10.0f, nullptr, nullptr);
  EXPECT_EQ(arc->GetArcDamage(), 10.0f);
  // The start point is the launch position.
  EXPECT_EQ(arc->GetStartPoint(), D3DXVECTOR3(1, 2, 3));

  struct Bad {
    const char* why;
    std::vector<std::string> parameters;
  };
  // Each bad set is refused and leaves no ribbon: a count other than nine, a speed that is NaN, or
  // an infinite width.
  const Bad bad[] = {
      {"eight parameters", {"enemy", "10", "1.5", "1.5", "t.dds", "e.fx", "103", "none"}},
      {"no parameters", {}},
      {"a speed that is no number", {"enemy", "nan", "1.5", "1.5", "t.dds", "e.fx", "103", "sparks", "none"}},
      {"an endless width", {"enemy", "10", "1.5", "inf", "t.dds", "e.fx", "103", "sparks", "none"}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.why);
    Arc refused = new CPLightningShot("arc");
    EXPECT_FALSE(refused->Setup(b.parameters));
    EXPECT_EQ(refused->GetRibbon(), nullptr);
  }
}

TEST_F(LightningShot, GrowsToTwentyUnitsAndExpiresOnTheStepPastIt) {
  Arc arc = Launched(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  // Speed 10 and half-second frames: steps of 5, so the fourth reaches 20.0
  // exactly and still draws.
  for (int step = 1; step <= 4; ++step) {
    CPSmartPtr<CPGameObject> struck;
    EXPECT_EQ(arc->FindTarget(struck), CPLightningShot::ARC_GROWING) << "step " << step;
    EXPECT_FALSE(struck);
    EXPECT_EQ(arc->GetHead(), D3DXVECTOR3(5.0f * static_cast<float>(step), 0, 0));
  }
  // Four steps of 5 make exactly 20.
  EXPECT_EQ(arc->GetGrownLength(), 20.0f);
  CPSmartPtr<CPGameObject> struck;
  // The fifth step would pass 20, so the arc expires, the head stays at 20 and no spark is thrown.
  EXPECT_EQ(arc->FindTarget(struck), CPLightningShot::ARC_EXPIRED);
  EXPECT_EQ(arc->GetHead(), D3DXVECTOR3(20, 0, 0));
  // Update reports an expired arc as false, the value the frame test uses to skip drawing.
  EXPECT_FALSE(arc->Update());
  EXPECT_TRUE(log->empty());

  // A new launch starts it again.
  arc->Launch(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), 10.0f, nullptr, nullptr);
  // Launch resets the grown length, and the next step runs along the new direction.
  EXPECT_EQ(arc->GetGrownLength(), 0.0f);
  EXPECT_TRUE(arc->Update());
  EXPECT_EQ(arc->GetHead(), D3DXVECTOR3(0, 5, 0));
}

TEST_F(LightningShot, TheRibbonRunsFromTheStartToTheHeadFaceOnToTheCamera) {
  const D3DXVECTOR3 start(1, 2, 0);
  Arc arc = Launched(start, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(arc->GetRibbon()->worldVertices[1].u, 1.0f);
  EXPECT_EQ(arc->GetRibbon()->worldVertices[2].u, 1.0f);
  struct Case {
    D3DXVECTOR3 eye;
    D3DXVECTOR3 offset;  // o = w x half width
  };
  // Seen from above, the ribbon lies flat; seen from the side, it stands up.
  const Case cases[] = {
      {D3DXVECTOR3(1, 2, 10), D3DXVECTOR3(0, -1.5f, 0)},
      {D3DXVECTOR3(1, -8, 0), D3DXVECTOR3(0, 0, -1.5f)},
      {D3DXVECTOR3(1, 12, 0), D3DXVECTOR3(0, 0, 1.5f)},
  };
  // The expected offsets match the arc direction crossed with the unit vector towards the eye,
  // times 1.5. An eye at (1, 2, 10) gives (1, 0, 0) × (0, 0, 1) = (0, -1, 0), so -1.5 on y.
  for (const Case& c : cases) {
    SetEye(c.eye);
    // Each case is one more step, so the head is at x 5, 10 and 15.
    ASSERT_TRUE(arc->Update());
    const D3DXVECTOR3 head = arc->GetHead();
    SCOPED_TRACE(testing::Message() << "head at x = " << head.x);
    // Corners 0 and 3 sit on either side of the start, and 1 and 2 on either side of the head.
    ExpectNear(Corner(arc, 0), start + c.offset);
    ExpectNear(Corner(arc, 1), head + c.offset);
    ExpectNear(Corner(arc, 2), head - c.offset);
    ExpectNear(Corner(arc, 3), start - c.offset);
    EXPECT_FALSE(arc->updated) << "the ribbon is drawn as written";
  }
}

TEST_F(LightningShot, AStrikeOnARacerThrowsTheHitEffectAndKeepsTheHead) {
  struct Case {
    const char* who;
    bool asRacer;  // in the racers list, or only the camera's target
  };
  // The arc finds a racer whether it is in the racers list or only the viewed racer.
  for (const Case& c : {Case{"a racer of the list", true}, Case{"the camera's target", false}}) {
    SCOPED_TRACE(c.who);
    log->clear();
    level->racers.clear();
    CPSmartPtr<CPPlayer> racer = BoxedRacer(D3DXVECTOR3(8, 0, 0));
    if (c.asRacer)
      level->racers.push_back(racer);
    else
      level->viewedRacer = racer.Get();
    Arc arc = Launched(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    CPSmartPtr<CPGameObject> struck;
    // The first step, 0 to 5, meets nothing.
    EXPECT_EQ(arc->FindTarget(struck), CPLightningShot::ARC_GROWING);
    // The piece from 5 to 10 meets the box from 7 to 9.
    EXPECT_EQ(arc->FindTarget(struck), CPLightningShot::ARC_STRUCK);
    EXPECT_EQ(struck.Get(), racer.Get());
    // On a strike the head does not move on: it stays at 5, and the spark is launched there.
    EXPECT_EQ(arc->GetHead(), D3DXVECTOR3(5, 0, 0));
    ASSERT_EQ(log->size(), 1u);
    const racertest::LaunchRecord& hit = log->front();
    EXPECT_EQ(hit.name, "sparks");
    EXPECT_EQ(hit.position, D3DXVECTOR3(5, 0, 0));
    EXPECT_NE(hit.direction.x, 0.0f) << "along the normal of the face the arc met";
    EXPECT_EQ(hit.direction.y, 0.0f);
    EXPECT_EQ(hit.direction.z, 0.0f);
    EXPECT_EQ(hit.damage, CPShot::kNoDamage);
    EXPECT_EQ(hit.owner, nullptr);
    EXPECT_EQ(hit.extra, nullptr);
    // The same piece is tested again, and the length still grows: the arc
    // ends after the same total length.
    EXPECT_FALSE(arc->Update());
    EXPECT_FALSE(arc->Update());
    // Two more steps bring the length to 20, and each strikes again for one spark, three in all.
    EXPECT_EQ(arc->GetGrownLength(), 20.0f);
    EXPECT_EQ(log->size(), 3u);
    // Past 20 the arc expires with no further spark.
    EXPECT_EQ(arc->FindTarget(struck), CPLightningShot::ARC_EXPIRED);
    EXPECT_EQ(log->size(), 3u);
    // The viewed racer is cleared before the racer goes at the end of the case.
    level->viewedRacer = nullptr;
  }
}

TEST_F(LightningShot, TheTemplatesFileKnowsTheArcAsTheClassLightning) {
  // The fields are split on '~': name, class, instance count, then the nine parameters. The short
  // line lacks them and yields no template.
  const std::string text =
      "arc~lightning~2~enemy~10~1.5~1.5~razlom.dds~light_nofog.fx~103~sparks~none\n"
      "short~lightning~2~enemy~10~1.5\n";
  GetShotFactory()->ParseTemplates(text.data(), text.size(), "test");
  const CPShotFactory::ShotList* arcs = GetShotFactory()->FindTemplates("arc");
  ASSERT_NE(arcs, nullptr);
  ASSERT_EQ(arcs->size(), 2u);
  // Each instance is a lightning shot.
  EXPECT_EQ(arcs->front()->GetDescription(), "CPLightningShot");
  EXPECT_EQ(GetShotFactory()->FindTemplates("short"), nullptr);
  // Two instances: a spawn flies the first without cloning it.
  GetShotFactory()->Spawn("arc", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), 10.0f, nullptr, nullptr);
  // The spawned instance moves from the template list to the live shots, leaving one in the list.
  EXPECT_EQ(GetShotFactory()->GetLiveShots().size(), 1u);
  EXPECT_EQ(arcs->size(), 1u);
}

// The arc drawn by the launcher's frame from the race camera: its texture
// shows between the start and the head, and nowhere else.
class LightningShotFrame : public racingtest::RaceFrameTest {
 protected:
  // The colour of the arc's solid texture. Pixel results are compared with it without the alpha
  // byte that is written into the file.
  static constexpr gfx::D3DCOLOR kArcColour = 0x30C060;

  void SetUp() override {
    RaceFrameTest::SetUp();
    // A 4 by 4 texture of that colour, under the name passed as the texture parameter.
    folder_.Write("Data/Textures/arc.tga", rendertest::SolidTga(4, 4, 0xFF000000 | kArcColour));
    win::ClearPathCache();
  }
  void TearDown() override {
    arc_ = nullptr;
    RaceFrameTest::TearDown();
  }

  // One arc step, drawn when the arc still grows.
  void Frame() {
    g_FrameDelta = 0.5f;
    // Only a growing arc is added to the render block; the frame is drawn either way, and the
    // counter moves on.
    if (arc_->Update()) renderer_.render->GetRenderBlock()->AddObject(arc_.Get());
    renderer_.render->Update();
    ++g_FrameCounter;
  }

  Arc arc_;
};

TEST_F(LightningShotFrame, TheRibbonShowsItsTextureBetweenTheStartAndTheHead) {
  arc_ = new CPLightningShot("arc");
  std::vector<std::string> parameters = ArcParameters("arc.tga");
  // Parameter 3 is the half width, 0.4 here, so a point 1.0 above the arc lies outside the ribbon.
  parameters[3] = "0.4";
  ASSERT_TRUE(arc_->Setup(parameters));
  arc_->Launch(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, nullptr, nullptr);
  Frame();  // the head at x = 5
  // x = 2.5 lies between the start and the head at 5.
  EXPECT_EQ(Pixel(D3DXVECTOR3(2.5f, 0, 0)), kArcColour);
  EXPECT_EQ(Pixel(D3DXVECTOR3(2.5f, 0, 1.0f)), 0u) << "above the ribbon's width";
  EXPECT_EQ(Pixel(D3DXVECTOR3(7.5f, 0, 0)), 0u) << "ahead of the head";
  EXPECT_EQ(Pixel(D3DXVECTOR3(-1.0f, 0, 0)), 0u) << "behind the start";
  Frame();  // the head at x = 10
  EXPECT_EQ(Pixel(D3DXVECTOR3(2.5f, 0, 0)), kArcColour);
  // With the head at 10, x = 7.5 is now covered too.
  EXPECT_EQ(Pixel(D3DXVECTOR3(7.5f, 0, 0)), kArcColour);
  EXPECT_EQ(Pixel(D3DXVECTOR3(-1.0f, 0, 0)), 0u);
}

}  // namespace
