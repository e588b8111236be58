// Putting a racer back on the track: when it happens (locked, cooling
// down, no road contact, rolled over, lying on its side, falling), where it
// goes (the first free point of the nearest line, else its end), the
// viewed racer's camera and fade, and the fade's run in Draw.
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/PRender.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PSpline.h"
#include "racing/world/PCamera.h"
#include "tests/racing/racer/PlayerTestSupport.h"

namespace racertest {
namespace {

constexpr float kPi = 3.1415927f;

class RacerRespawn : public RacerTest {
 protected:
  void SetUp() override {
    RacerTest::SetUp();
    level->pathSpline = StraightPath();
    level->camera = new CPCamera();
  }

  const CPLine& Line(size_t i) const { return *level->pathSpline->GetLines()[i]; }

  // The line a respawn from the point puts the racer on: the path's own
  // search of 20 units from its first line.
  const CPLine& Nearest(const D3DXVECTOR3& point) const {
    CPLine* line = level->pathSpline->GetFirstLine();
    float size = 20.0f;
    level->pathSpline->FindClosestLine(point, size, 0, line);
    return *line;
  }

  // The orientation a respawn gives on a line of that angle.
  static gfx::D3DXQUATERNION Facing(float angle) {
    gfx::D3DXQUATERNION q;
    const D3DXVECTOR3 up(0, 0, 1);
    gfx::D3DXQuaternionRotationAxis(&q, &up, angle + kPi / 2.0f);
    return q;
  }

  static void ExpectAt(const CPPlayer& racer, const D3DXVECTOR3& point) {
    EXPECT_NEAR(racer.GetPosition().x, point.x, 1e-4f);
    EXPECT_NEAR(racer.GetPosition().y, point.y, 1e-4f);
    EXPECT_NEAR(racer.GetPosition().z, point.z, 1e-4f);
  }
};

TEST_F(RacerRespawn, AnOffRoadRacerGoesToTheNearestLineFacingAlongIt) {
  // Off to the side of line 2, with no road under it.
  const D3DXVECTOR3 from = Line(2).centre + D3DXVECTOR3(0, 6, 3);
  const CPLine& line = Nearest(from);
  CPSmartPtr<CPPlayer> racer = Racer(from, RACER_LUMVARD);
  racer->Respawn(false);
  ExpectAt(*racer, line.a + D3DXVECTOR3(0, 0, 2));
  const gfx::D3DXQUATERNION expected = Facing(line.angle);
  EXPECT_NEAR(std::fabs(racer->GetRotation().z), std::fabs(expected.z), 1e-5f);
  EXPECT_NEAR(std::fabs(racer->GetRotation().w), std::fabs(expected.w), 1e-5f);
  EXPECT_EQ(racer->respawnCooldown, 1.0f);
  EXPECT_FALSE(racer->IsDirty());
  // Not the viewed racer: no fade.
  EXPECT_FALSE(racer->fadeOut);

  // A second one waits for the cooldown.
  racer->SetPosition(D3DXVECTOR3(40, 30, 0));
  racer->Respawn(true);
  ExpectAt(*racer, D3DXVECTOR3(40, 30, 0));
}

TEST_F(RacerRespawn, ALockedRacerStaysEvenWithForce) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(40, 30, 0), RACER_LUMVARD);
  racer->locked = true;
  racer->Respawn(true);
  ExpectAt(*racer, D3DXVECTOR3(40, 30, 0));
  EXPECT_EQ(racer->respawnCooldown, 0.0f);
}

TEST_F(RacerRespawn, TakenPointsAreSkippedAndTheEndIsTheLastResort) {
  struct Case {
    std::vector<int> taken;  // 0 start, 1 centre, 2 end
    int chosen;
  };
  for (const Case& c : {Case{{}, 0}, Case{{0}, 1}, Case{{0, 1}, 2}, Case{{0, 1, 2}, 2}, Case{{1}, 0}}) {
    SCOPED_TRACE(testing::Message() << c.taken.size() << " taken");
    level->racers.clear();
    const D3DXVECTOR3 from = Line(3).centre + D3DXVECTOR3(0, 15, 0);
    const CPLine& line = Nearest(from);
    const D3DXVECTOR3 points[] = {line.a, line.centre, line.b};
    for (int k : c.taken) level->racers.push_back(Racer(points[k] + D3DXVECTOR3(0, 0, -4.5f)));
    CPSmartPtr<CPPlayer> racer = Racer(from);
    level->racers.push_back(racer);
    racer->Respawn(true);
    ExpectAt(*racer, points[c.chosen] + D3DXVECTOR3(0, 0, 2));
  }

  // A car that overlaps the racer where it stands takes every point.
  level->racers.clear();
  CPSmartPtr<CPPlayer> racer = Racer(Line(3).centre + D3DXVECTOR3(0, 15, 0));
  level->racers.push_back(racer);
  level->racers.push_back(Racer(Line(3).centre + D3DXVECTOR3(1, 16, 0)));
  racer->Respawn(true);
  ExpectAt(*racer, Nearest(Line(3).centre + D3DXVECTOR3(0, 15, 0)).b + D3DXVECTOR3(0, 0, 2));

  // The viewed racer counts too, also when it is not in the list.
  level->racers.clear();
  const CPLine& line = Nearest(Line(3).centre + D3DXVECTOR3(0, 15, 0));
  CPSmartPtr<CPPlayer> viewed = Racer(line.a + D3DXVECTOR3(0, 0, -4.5f));
  level->viewedRacer = viewed.Get();
  CPSmartPtr<CPPlayer> another = Racer(Line(3).centre + D3DXVECTOR3(0, 15, 0));
  another->Respawn(true);
  ExpectAt(*another, line.centre + D3DXVECTOR3(0, 0, 2));
}

TEST_F(RacerRespawn, TheViewedRacerTurnsTheCameraAndFadesOutThenIn) {
  CPSmartPtr<CPRender> render = new CPRender();
  const D3DXVECTOR3 from = Line(1).centre + D3DXVECTOR3(0, 8, 0);
  CPSmartPtr<CPPlayer> racer = Racer(from, RACER_PLAYER);
  level->viewedRacer = racer.Get();
  level->camera->SetActive(false);
  level->camera->SetHeading(0.0f);
  level->camera->SetActive(false);
  racer->Respawn(true);
  EXPECT_TRUE(racer->fadeOut);
  EXPECT_FALSE(racer->fadeIn);
  EXPECT_EQ(racer->fadeTime, 0.0f);
  EXPECT_TRUE(level->camera->IsActive());
  EXPECT_FLOAT_EQ(level->camera->GetHeading(), Nearest(from).angle);

  // Draw runs the fade on the frame time: 0.1 s down, 0.4 s up.
  struct Step {
    float fade;  // 0..1
    bool out, in;
  };
  g_FrameDelta = 0.0625f;
  const Step steps[] = {
      {0.375f, true, false},  // a sixteenth of a second of the 0.1 s down
      {0.0f, false, true},    // down: the fade-in starts with the next call
      {0.15625f, false, true}, {0.3125f, false, true}, {0.46875f, false, true}, {0.625f, false, true},
      {0.78125f, false, true}, {0.9375f, false, true}, {1.0f, false, false},  // past 0.4 s up: done
  };
  for (const Step& s : steps) {
    racer->Draw(nullptr, level->camera);
    EXPECT_NEAR(render->GetFadeLevel() / 256.0f, s.fade, 1e-4f);
    EXPECT_EQ(racer->fadeOut, s.out);
    EXPECT_EQ(racer->fadeIn, s.in);
  }
  render->SetFade(0.3f);
  racer->Draw(nullptr, level->camera);
  EXPECT_NEAR(render->GetFadeLevel() / 256.0f, 0.3f, 1e-4f);

  // Another racer's respawn does not fade the screen.
  CPSmartPtr<CPPlayer> other = Racer(D3DXVECTOR3(0, 50, 0));
  other->Respawn(true);
  EXPECT_FALSE(other->fadeOut);
  render = nullptr;
  CollectGarbage();
}

TEST_F(RacerRespawn, OnAClosedTrackTheRacerFacesTheDrivingDirection) {
  // Round a small closed square, off the road on either side: the racer put
  // back faces along its line towards the next one (a car's nose is its
  // local -y).
  level->pathSpline = racingtest::ClosedSquarePath();
  const D3DXVECTOR3 places[] = {{33, 0, 1}, {27, 20, 1}, {0, 34, 1}, {-25, 26, 1}, {-33, -10, 1}, {5, -27, 1}};
  for (const D3DXVECTOR3& from : places) {
    SCOPED_TRACE(testing::Message() << from.x << " " << from.y);
    const CPLine& line = Nearest(from);
    CPSmartPtr<CPPlayer> racer = Racer(from);
    racer->Respawn(true);
    ASSERT_NE(racer->respawnCooldown, 0.0f);
    const D3DXVECTOR3 forward = racingtest::Nose(racer->GetRotation());
    const D3DXVECTOR3 ahead = line.next->centre - line.centre;
    const float along = (forward.x * ahead.x + forward.y * ahead.y) / std::hypot(ahead.x, ahead.y);
    EXPECT_GT(along, 0.5f);
  }
}

TEST_F(RacerRespawn, AReversedTrackFacesTheOtherWay) {
  level->reversed = true;
  const D3DXVECTOR3 from = Line(2).centre + D3DXVECTOR3(0, 6, 0);
  CPSmartPtr<CPPlayer> racer = Racer(from);
  racer->Respawn(true);
  const gfx::D3DXQUATERNION expected = Facing(Nearest(from).angle + kPi);
  EXPECT_NEAR(std::fabs(racer->GetRotation().z), std::fabs(expected.z), 1e-5f);
  EXPECT_NEAR(std::fabs(racer->GetRotation().w), std::fabs(expected.w), 1e-5f);
}

TEST_F(RacerRespawn, WithoutAPathNothingMoves) {
  level->pathSpline = nullptr;
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(5, 5, 5));
  racer->Respawn(true);
  ExpectAt(*racer, D3DXVECTOR3(5, 5, 5));
  EXPECT_EQ(racer->respawnCooldown, 0.0f);
}

}  // namespace
}  // namespace racertest
