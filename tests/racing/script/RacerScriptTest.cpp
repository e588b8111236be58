// The racer script functions on racers with real cars in a collision world:
// impulses read back from the bodies, the throw, the brake, nitro and the
// halt, locks, names, position and direction, speed and mass, the path
// angle, the forward test, the engine display, the tuning aid, and what
// each does without a level or with a handle that is no racer.
#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/PInterface.h"
#include "engine/interface/PWindow.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PSpline.h"
#include "platform/win/Files.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "tests/racing/physics/PhysicsTestSupport.h"
#include "tests/racing/script/RacingScriptTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tools/zrvtrack/TrackSource.h"

namespace {

using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;
using scripttest::Texts;

// 2π as a float, used as the upper bound when the path angle is wrapped.
constexpr float kTwoPi = 6.2831855f;

D3DXVECTOR3 ToD3DX(const phys::Vec3& v) {
  return D3DXVECTOR3(v.x, v.y, v.z);
}

// Matches when every component lies within the tolerance; a tolerance of 0 asks for exact
// equality.
MATCHER_P2(Near, expected, tolerance, "") {
  return std::fabs(arg.x - expected.x) <= tolerance && std::fabs(arg.y - expected.y) <= tolerance &&
         std::fabs(arg.z - expected.z) <= tolerance;
}

// Each test gets a flat 200-unit world and one racer with a car whose body centre is at (0, 0, 2).
// That racer is the level's viewed racer and is bound to the script name "racer".
class RacerFunctions : public physicstest::PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    gameData = std::make_unique<CPGameDataManager>();
    state = std::make_unique<racingscripttest::RacingState>();
    FlatWorld(200.0f);
    level = std::make_unique<CPLevel>();
    racer = Racer("", D3DXVECTOR3(0, 0, 2));
    AddCar(racer);
    level->viewedRacer = racer.Get();
    state->SetHandle("racer", racer.Get());
    // Every test starts at the first tuning row.
    Run("for i = 1, 20 do Pup() end");
  }
  // The script state goes first, while the racer and level it refers to still exist. The camera
  // tempo is reset because the tempo test changes this global.
  void TearDown() override {
    state.reset();
    racer = nullptr;
    level.reset();
    ReleaseRaceSingletons();
    g_fCameraTempo = 1.0f;
    PhysicsTest::TearDown();
  }

  // Fails the test if the script returns any error text; Calls instead returns whatever R
  // recorded.
  void Run(const std::string& code) { ASSERT_EQ(state->Run(code), "") << code; }
  Texts Calls(const std::string& code) { return state->Recorded(code); }
  // The numbers R recorded.
  std::vector<double> Numbers(const std::string& code) {
    std::vector<double> numbers;
    for (const std::string& text : Calls(code)) numbers.push_back(std::stod(text));
    return numbers;
  }

  // Dereferences the racer's body without a null check, so it is only used while the racer has a
  // car in the world.
  phys::RigidBody& Body() { return *BodyOf(racer); }
  // The racer at rest, its velocities cleared.
  void AtRest() {
    Body().SetVelocity(phys::Vec3{});
    Body().SetAngularMomentum(phys::Vec3{});
  }

  std::unique_ptr<racingscripttest::RacingState> state;
  std::unique_ptr<CPLevel> level;
  CPSmartPtr<CPPlayer> racer;
};

// ---- Impulses -------------------------------------------------------------------

TEST_F(RacerFunctions, PlayerApplyImpulseActsAtTheCentreOrAtTheGivenPoint) {
  const float mass = Body().GetMass();
  AtRest();
  Run("PlayerApplyImpulse(0, 0, 5)");
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(0, 0, 5 / mass), 1e-5f));
  EXPECT_THAT(ToD3DX(Body().GetAngularMomentum()), Near(D3DXVECTOR3(0, 0, 0), 1e-5f));

  // Up at one unit along +x from the centre (2 up): the car turns about -y.
  AtRest();
  Run("PlayerApplyImpulse(1, 0, 2, 0, 0, 5)");
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(0, 0, 5 / mass), 1e-5f));
  EXPECT_THAT(ToD3DX(Body().GetAngularMomentum()), Near(D3DXVECTOR3(0, -5, 0), 1e-4f));

  // ApplyImpulse names its racer.
  AtRest();
  // The impulse of 2 along x changes the velocity by 2/mass.
  Run("ApplyImpulse(racer, 2, 0, 0)");
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(2 / mass, 0, 0), 1e-5f));
}

// Both the body's velocity and the car's own velocity field are set to 3 along x. The result, 3 -
// 12/mass, shows a push of 12 against the motion.
TEST_F(RacerFunctions, StopPlayerCarPushesAgainstTheCarsVelocity) {
  AtRest();
  Body().SetVelocity(phys::Vec3{3, 0, 0, 0});
  racer->GetCar()->velocity = D3DXVECTOR3(3, 0, 0);
  const float mass = Body().GetMass();
  Run("StopPlayerCar()");
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(3 - 12 / mass, 0, 0), 1e-4f));
}

// A lumvard racer gets 62.5 per unit of shape mass, with or without the player flag. Only the
// exact name "zil_130_" halves the push to 31.25. Grenvard racers and racers with no flag get no
// push.
TEST_F(RacerFunctions, ThrowPlayerTipsALumvardCarForward) {
  const float shapeMass = racer->physicData->GetMassShape().mass;
  const float mass = Body().GetMass();
  struct Case {
    const char* name;
    int32_t flags;
    float push;  // upward, per unit of mass
  };
  for (const Case& c : {Case{"car", RACER_LUMVARD, 62.5f}, Case{"car", RACER_LUMVARD | RACER_PLAYER, 62.5f},
                        Case{"zil_130_", RACER_LUMVARD, 31.25f}, Case{"car", RACER_GRENVARD, 0.0f},
                        Case{"car", 0, 0.0f}, Case{"zil_130", RACER_LUMVARD, 62.5f}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    racer->name = c.name;
    racer->flags = c.flags;
    AtRest();
    Run("ThrowPlayer(racer)");
    // The push is scaled by the shape's mass but divided by the body's mass, so the expected
    // velocity change is push × shapeMass / mass.
    const float up = c.push * shapeMass;
    EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(0, 0, up / mass), 1e-3f));
    // The car faces -y: behind its centre is +y, so the push turns it about
    // +x, nose down. The truck's push is half as strong twice as far back:
    // the same turn.
    EXPECT_THAT(ToD3DX(Body().GetAngularMomentum()),
                Near(D3DXVECTOR3(c.push == 0.0f ? 0.0f : 62.5f * shapeMass, 0, 0), 0.5f));
  }
}

TEST_F(RacerFunctions, JumpPushesAnyObjectWithARigidBody) {
  const float mass = Body().GetMass();
  AtRest();
  Run("Jump(racer, 0, 0, 3)");
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(0, 0, 3 / mass), 1e-5f));
  // Without a body, nothing.
  CPSmartPtr<CPGameObject> plain = new CPGameObject("plain");
  state->SetHandle("plain", plain.Get());
  // An object without a body and a nil handle are ignored without a script error, which Run
  // checks.
  Run("Jump(plain, 0, 0, 3) Jump(nil, 1, 1, 1)");
}

// ---- Nitro, controls and locks ------------------------------------------------------

TEST_F(RacerFunctions, PlayerNitroAIGivesNitroWithTwoArgumentsAndHaltsWithThree) {
  // With two arguments, nitro is set to 1 and the racer is not halted. With three, nitro is left
  // alone at 0, the racer is halted and its throttle is closed.
  CPCar* car = racer->GetCar();
  racer->throttle = 0.7f;
  Run("PlayerNitroAI(racer, 1)");
  EXPECT_EQ(car->nitro, 1.0f);
  EXPECT_FALSE(racer->halted);

  car->nitro = 0.0f;
  Run("PlayerNitroAI(racer, 1, 1)");
  EXPECT_TRUE(racer->halted);
  EXPECT_EQ(racer->throttle, 0.0f);
  EXPECT_EQ(car->nitro, 0.0f);
  // A halted racer keeps a closed throttle; the steering still works.
  Run("SetCarParams(racer, 1, 0.25)");
  EXPECT_EQ(racer->throttle, 0.0f);
  EXPECT_EQ(racer->steering, 0.25f);
}

// PlayerNitro writes the viewed racer's nitro unless the level's game is over. GetNitro and
// IsNitro follow nitroReserve: with the reserve at 0 they give "0" and false.
TEST_F(RacerFunctions, PlayerNitroDoesNothingOnceTheGameIsOver) {
  CPCar* car = racer->GetCar();
  Run("PlayerNitro(0.5)");
  EXPECT_EQ(car->nitro, 0.5f);
  EXPECT_EQ(Calls("R(GetNitro(), IsNitro())"), (Texts{"100", "true"}));
  level->gameOver = true;
  Run("PlayerNitro(1)");
  EXPECT_EQ(car->nitro, 0.5f);
  car->nitroReserve = 0.0f;
  EXPECT_EQ(Calls("R(GetNitro(), IsNitro())"), (Texts{"0", "false"}));
}

// SetBrake with nil releases the hand brake, and SetTimeBonus sets a 4-second timer.
TEST_F(RacerFunctions, ControlsLightsLocksAndTheBonusTimer) {
  Run("SetCarParams(racer, 0.75, -0.5)");
  EXPECT_EQ(racer->throttle, 0.75f);
  EXPECT_EQ(racer->steering, -0.5f);
  Run("SetBrake(racer, true)");
  EXPECT_TRUE(racer->GetCar()->handBrake);
  Run("SetBrake(racer, nil)");
  EXPECT_FALSE(racer->GetCar()->handBrake);
  Run("SetTimeBonus(racer)");
  EXPECT_EQ(racer->bonusTimer, 4.0f);

  CPSmartPtr<CPPlayer> other = Racer("", D3DXVECTOR3(10, 0, 2));
  AddCar(other);
  // The list holds a null entry, and LockPlayers must skip it without an error.
  level->racers = {other, nullptr};
  // LockPlayer locks only the viewed racer and zeroes its car's drive. LockPlayers also locks the
  // viewed racer even though it is not in the level's list, takes 1 as true, and locks the cars
  // too.
  Run("LockPlayer(true)");
  EXPECT_TRUE(racer->locked);
  EXPECT_FALSE(other->locked);
  EXPECT_EQ(racer->GetCar()->drive, 0.0f);
  // A locked racer takes no controls.
  Run("SetCarParams(racer, 1, 1)");
  EXPECT_EQ(racer->throttle, 0.75f);
  EXPECT_EQ(racer->steering, -0.5f);
  Run("LockPlayers(false)");
  EXPECT_FALSE(racer->locked);
  Run("LockPlayers(1)");
  EXPECT_TRUE(racer->locked);
  EXPECT_TRUE(other->locked);
  EXPECT_TRUE(other->GetCar()->locked);
}

// On a 60-unit circular path, Spawn starts the respawn cooldown and leaves the body with no
// velocity.
TEST_F(RacerFunctions, SpawnPutsTheRacerBackOnThePath) {
  level->pathSpline = new CPSpline();
  level->pathSpline->Build(tracksource::detail::Circle("c_path", 0, 0, 0, 60));
  Body().SetVelocity(phys::Vec3{5, 0, 0, 0});
  Run("Spawn(racer)");
  EXPECT_GT(racer->respawnCooldown, 0.0f);
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(0, 0, 0), 1e-6f));
}

// ---- Names, the camera tempo and the slide --------------------------------------------

TEST_F(RacerFunctions, NamesTempoAndSlide) {
  racer->name = "uaz";
  // SetPlayerName stores the name in the game data. GetPlayerName without an argument returns it;
  // with a racer it returns that racer's name; with nil or a number it returns "".
  Run("SetPlayerName('zil_130_')");
  EXPECT_EQ(gameData->playerCar, "zil_130_");
  EXPECT_EQ(Calls("R(GetPlayerName(), GetPlayerName(racer), GetPlayerName(nil), GetPlayerName(7))"),
            (Texts{"zil_130_", "uaz", "", ""}));
  Run("SetTemp(0)");
  EXPECT_EQ(g_fCameraTempo, 0.0f);
  EXPECT_EQ(Calls("SetTemp(2.5) R(GetTemp(), GetPlayerSlide())"), (Texts{"2.5", "1"}));
  // GetPlayerSlide still reads 1 after the car's slide is set to 0.2.
  racer->GetCar()->slide = 0.2f;
  EXPECT_EQ(Calls("R(GetPlayerSlide())"), Texts{"1"});
}

// ---- Position, direction, speed and mass ------------------------------------------------

TEST_F(RacerFunctions, PositionAndDirectionFollowTheRacersPose) {
  // A quarter turn about +z turns the unrotated forward, -y, to +x. Both the viewed-racer and the
  // given-racer direction functions must report (1, 0, 0).
  D3DXQUATERNION quarter;
  const D3DXVECTOR3 up(0, 0, 1);
  gfx::D3DXQuaternionRotationAxis(&quarter, &up, 3.1415927f / 2.0f);
  racer->SetPosition(D3DXVECTOR3(4, -3, 2.5f));
  racer->SetRotation(quarter);
  racer->UpdateTransform();
  EXPECT_EQ(Calls("R(GetPlayerPosition())"), (Texts{"4", "-3", "2.5"}));
  for (const char* code : {"R(GetPlayerDirection())", "R(GetPlayerDirectionAI(racer))"}) {
    SCOPED_TRACE(code);
    const std::vector<double> d = Numbers(code);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(d[0], 1.0, 1e-6);
    EXPECT_NEAR(d[1], 0.0, 1e-6);
    EXPECT_NEAR(d[2], 0.0, 1e-6);
  }
}

TEST_F(RacerFunctions, SpeedsAndMasses) {
  // GetPlayerSpeed reads the level's viewed speed, while GetPlayerSpeedAI reads the car's speed
  // field, so different values tell the two apart.
  level->viewedSpeed = 12.5f;
  racer->GetCar()->speed = 7.25f;
  EXPECT_EQ(Calls("R(GetPlayerSpeed(), GetPlayerSpeedAI(racer))"), (Texts{"12.5", "7.25"}));

  const std::string mass = Calls("R(GetPlayerMass())").at(0);
  EXPECT_EQ(std::stof(mass), racer->physicData->GetMassShape().mass);
  EXPECT_EQ(Calls("R(GetPlayerMass(racer))"), Texts{mass});
  CPSmartPtr<CPPlayer> bodiless = new CPPlayer();
  state->SetHandle("bodiless", bodiless.Get());
  // A racer created with no car reads 0 for mass and speed, as does nil.
  EXPECT_EQ(Calls("R(GetPlayerMass(bodiless), GetPlayerMass(nil), GetPlayerSpeedAI(bodiless))"),
            (Texts{"0", "0", "0"}));

  // The body's speed, 0 below a thousandth.
  Body().SetVelocity(phys::Vec3{3, 4, 0, 0});
  // A velocity of (3, 4, 0) gives a speed of 5. A speed of 0.0009 reads as 0, while 0.0011 comes
  // through.
  EXPECT_EQ(Calls("R(GetObjectSpeed(racer))"), Texts{"5"});
  Body().SetVelocity(phys::Vec3{0.0009f, 0, 0, 0});
  EXPECT_EQ(Calls("R(GetObjectSpeed(racer), GetObjectSpeed(bodiless), GetObjectSpeed(nil))"),
            (Texts{"0", "0", "0"}));
  Body().SetVelocity(phys::Vec3{0.0011f, 0, 0, 0});
  EXPECT_NEAR(Numbers("R(GetObjectSpeed(racer))").at(0), 0.0011, 1e-6);
}

TEST_F(RacerFunctions, InGloomIsTheVelmorFlag) {
  // IsInGloom returns the racer's inVelmor flag, and false for nil.
  EXPECT_EQ(Calls("R(IsInGloom(racer), IsInGloom(nil))"), (Texts{"false", "false"}));
  racer->inVelmor = true;
  EXPECT_EQ(Calls("R(IsInGloom(racer))"), Texts{"true"});
}

// ---- The path angle and the direction of travel ----------------------------------------

TEST_F(RacerFunctions, ThePathAngleIsWithinOneTurnWhateverTheLineSays) {
  // The first result is the level's viewed heading and the second is the line angle wrapped into
  // [0, 2π]. For example, -1 becomes 2π - 1 and -20 becomes -20 + 4·2π ≈ 5.13. Exactly 2π stays
  // 2π, so the upper end is included. Every line is set, so the result does not depend on which
  // line is found.
  level->pathSpline = new CPSpline();
  level->pathSpline->Build(tracksource::detail::Circle("c_path", 0, 0, 0, 60));
  ASSERT_FALSE(level->pathSpline->GetLines().empty());
  level->viewedHeading = 0.75f;
  struct Case {
    float lineAngle, expected;
  };
  for (const Case& c : {Case{1.0f, 1.0f}, Case{-1.0f, kTwoPi - 1.0f}, Case{7.5f, 7.5f - kTwoPi},
                        Case{-20.0f, -20.0f + 4 * kTwoPi}, Case{kTwoPi, kTwoPi}, Case{0.0f, 0.0f}}) {
    SCOPED_TRACE(c.lineAngle);
    for (const auto& line : level->pathSpline->GetLines()) line->angle = c.lineAngle;
    const std::vector<double> r = Numbers("R(GetPlayerSplineAngle(true))");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], 0.75, 1e-6);
    EXPECT_NEAR(r[1], c.expected, 1e-5);
    EXPECT_GE(r[1], 0.0);
    EXPECT_LE(r[1], static_cast<double>(kTwoPi));
  }
}

TEST_F(RacerFunctions, ThePathAngleStartsAfreshOnANewPath) {
  level->pathSpline = new CPSpline();
  level->pathSpline->Build(tracksource::detail::Circle("c_path", 0, 0, 0, 60));
  ASSERT_EQ(Numbers("R(GetPlayerSplineAngle())").size(), 2u);
  // The level's path goes, and with it the line the last search ended on.
  level->pathSpline = new CPSpline();
  level->pathSpline->Build(tracksource::detail::Circle("c_path", 0, 0, 0, 30));
  // Several collection passes let the old path's lines be freed. The next search must not reuse
  // the line the previous search ended on.
  for (int i = 0; i < 4; ++i) CollectGarbage();
  for (const auto& line : level->pathSpline->GetLines()) line->angle = 2.0f;
  EXPECT_NEAR(Numbers("R(GetPlayerSplineAngle())").at(1), 2.0, 1e-6);
  // Without a path there is no angle.
  level->pathSpline = nullptr;
  EXPECT_EQ(Calls("R(select('#', GetPlayerSplineAngle()))"), Texts{"0"});
}

// The eye at (0, 10, 2) and the follow point at (0, 0, 2) make the look direction -y. A velocity
// counts as forward when its dot product with that direction is not negative. (3, 0, 0) gives 0, a
// right angle, and is forward; (3, 1, 0) gives -1 and is not; a zero velocity is forward.
TEST_F(RacerFunctions, MovingForwardMeansAtMostARightAngleToTheCamerasLook) {
  level->camera = new CPCamera();
  level->camera->GetView()->m_vEye = D3DXVECTOR3(0, 10, 2);
  level->camera->SetFollowPoint(D3DXVECTOR3(0, 0, 2));  // looking along -y
  struct Case {
    D3DXVECTOR3 velocity;
    const char* forward;
  };
  for (const Case& c : {Case{{0, -5, 0}, "true"}, Case{{3, -1, 0}, "true"}, Case{{3, 0, 0}, "true"},
                        Case{{3, 1, 0}, "false"}, Case{{0, 5, 0}, "false"}, Case{{0, 0, 0}, "true"}}) {
    SCOPED_TRACE(testing::PrintToString(std::vector<float>{c.velocity.x, c.velocity.y}));
    racer->GetCar()->velocity = c.velocity;
    EXPECT_EQ(Calls("R(IsPlayerMoveForward())"), Texts{c.forward});
  }
  // The rigid view looks at its own point: here back along +y.
  level->camera->SetFixedViewMode(true);
  level->camera->SetView(D3DXVECTOR3(0, 10, 2), D3DXVECTOR3(0, 20, 2), D3DXVECTOR3(0, 0, 1));
  level->camera->GetView()->m_vEye = D3DXVECTOR3(0, 10, 2);
  racer->GetCar()->velocity = D3DXVECTOR3(0, 5, 0);
  EXPECT_EQ(Calls("R(IsPlayerMoveForward())"), Texts{"true"});
}

// With the track direction at 0, a heading of π reads as moving backwards and a heading of 0 does
// not.
TEST_F(RacerFunctions, MovingBackwardsIsTheLevelsTest) {
  level->trackDirection = 0.0f;
  level->viewedHeading = 3.1415927f;
  EXPECT_EQ(Calls("R(IsPlayerMovingBackwards())"), Texts{"true"});
  level->viewedHeading = 0.0f;
  EXPECT_EQ(Calls("R(IsPlayerMovingBackwards())"), Texts{"false"});
}

// ---- The engine display ------------------------------------------------------------------

TEST_F(RacerFunctions, EngineStateShowsTheWindowOfTheActiveEngine) {
  // Writes an interface with two windows, v8 and v6, then loads it. Anything the load prints to
  // stderr is captured and thrown away.
  testsupport::TempFolder folder;
  folder.Write("Data/Interface/dash1024.int",
               "dash\nui.tga,256,128\nlight,off\nwindow\nv8 0,0,1,1,0,0,1,1\nwindow\nv6 0,0,1,1,0,0,1,1\n");
  win::ClearPathCache();
  testing::internal::CaptureStderr();
  CPSmartPtr<CPInterface> dash = new CPInterface;
  dash->Load("dash");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(dash->FindWindow("v8"), nullptr);
  state->SetHandle("dash", dash.Get());
  dash->FindWindow("v8")->SetVisible(false);
  dash->FindWindow("v6")->SetVisible(false);

  // The active car has no engine yet, so no window is shown.
  Run("EngineState(dash, true)");  // no engine yet
  EXPECT_FALSE(dash->FindWindow("v8")->visible);
  gameData->activeCar.engine = "v8";
  Run("EngineState(dash, true)");
  EXPECT_TRUE(dash->FindWindow("v8")->visible);
  EXPECT_FALSE(dash->FindWindow("v6")->visible);
  Run("EngineState(dash, false)");
  EXPECT_FALSE(dash->FindWindow("v8")->visible);
  gameData->activeCar.engine = "w12";  // no such window
  // An engine with no matching window and a nil interface both pass without a script error.
  Run("EngineState(dash, true) EngineState(nil, true)");
}

// ---- The tuning aid -----------------------------------------------------------------------

TEST_F(RacerFunctions, EachTuningRowStepsItsOwnValue) {
  // The fields are listed in tuning-row order, with the step each row uses beside its field. The
  // expected values repeat the same float additions, so the exact comparison holds.
  CPCar& car = *racer->GetCar();
  float* const fields[] = {
      &car.sensorSideOffset, &car.sensorHeight, &car.sensorLength, &car.radius,  &car.frontUpperLimit,
      &car.rearUpperLimit,   &car.springFront,  &car.springRear,   &car.damping, &car.maxForwardSpeed,
      &car.maxReverseSpeed,  &car.gripFront,    &car.gripRear,     &car.slide,   &car.driveForward,
      &car.driveReverse,     &car.brake,        &car.yaw,          &car.pitch};
  const float steps[] = {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 1.0f, 1.0f,  10.0f, 1.0f,
                         1.0f,  1.0f,  1.0f,  0.05f, 1.0f,  1.0f,  0.1f, 0.05f, 0.05f};
  auto values = [&] {
    std::vector<float> out;
    for (float* field : fields) out.push_back(*field);
    return out;
  };
  for (int row = 0; row < 19; ++row) {
    SCOPED_TRACE(row);
    // Twenty presses of Pup reach row 0 from anywhere, and then row presses of Pdown select the
    // row under test.
    Run("for i = 1, 20 do Pup() end for i = 1, " + std::to_string(row) + " do Pdown() end");
    std::vector<float> expected = values();
    Run("Pright() Pright()");
    expected[static_cast<size_t>(row)] += steps[row];
    expected[static_cast<size_t>(row)] += steps[row];
    EXPECT_EQ(values(), expected);
    Run("Pleft()");
    expected[static_cast<size_t>(row)] -= steps[row];
    EXPECT_EQ(values(), expected);
  }
}

// After thirty Pdown presses the index stops at the last row, pitch. Without a level, Pup still
// moves the index to yaw, but Pright and Pleft change nothing. Once the level is back, Pright
// steps yaw, which shows the index moved.
TEST_F(RacerFunctions, TheTuningIndexStopsAtItsEnds) {
  CPCar& car = *racer->GetCar();
  // Past the first row: still the first.
  const float x = car.sensorSideOffset;
  Run("Pup() Pup() Pright()");
  EXPECT_EQ(car.sensorSideOffset, x + 0.01f);
  // Past the last row: still the last.
  const float pitch = car.pitch;
  Run("for i = 1, 30 do Pdown() end Pleft()");
  EXPECT_EQ(car.pitch, pitch - 0.05f);
  // Without a level the index still moves, but no car changes.
  g_pLevel = nullptr;
  Run("Pup() Pright() Pleft()");
  g_pLevel = level.get();
  const float yaw = car.yaw;
  Run("Pright()");
  EXPECT_EQ(car.yaw, yaw + 0.05f);
}

// ---- Missing racers and levels --------------------------------------------------------------

TEST_F(RacerFunctions, AHandleThatIsNoRacerDoesNothing) {
  // Covers nil, a number, a string, an object with no car, an object already freed, and a table.
  // Each gives no speed or direction values, "", false and 0 from the getters, and no change from
  // any of the setters.
  CPSmartPtr<CPGameObject> plain = new CPGameObject("plain");
  state->SetHandle("plain", plain.Get());
  CPSmartPtr<CPGameObject> gone = new CPGameObject("gone");
  state->SetHandle("gone", gone.Get());
  // Drops the test's own reference, so garbage collection can free the object while the script
  // still holds its handle.
  gone = nullptr;
  for (int i = 0; i < 4; ++i) CollectGarbage();
  const float throttle = racer->throttle;
  for (const char* handle : {"nil", "42", "'racer'", "plain", "gone", "{}"}) {
    SCOPED_TRACE(handle);
    const std::string h = handle;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Calls("R(select('#', GetPlayerSpeedAI(" + h + ")), select('#', GetPlayerDirectionAI(" + h +
                    "))) R(GetPlayerName(" + h + "), IsInGloom(" + h + "), GetPlayerMass(" + h +
                    ")) SetCarParams(" + h + ", 1, 1) SetBrake(" + h + ", true) Spawn(" + h +
                    ") PlayerNitroAI(" + h + ", 1) PlayerNitroAI(" + h + ", 1, 1) ApplyImpulse(" + h +
                    ", 1, 2, 3) ThrowPlayer(" + h + ") SetTimeBonus(" + h + ")"),
              (Texts{"0", "0", "", "false", "0"}));
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(racer->throttle, throttle);
  EXPECT_FALSE(racer->halted);
  EXPECT_EQ(racer->bonusTimer, 0.0f);
}

// With no level, the position reads as the origin and the speed as 0. The other viewed-racer
// queries return nothing, while functions given an explicit racer still answer.
TEST_F(RacerFunctions, WithoutALevelTheFollowedRacerIsNobody) {
  level.reset();
  racer->throttle = 0.0f;
  struct Case {
    const char* code;
    Texts seen;
  };
  for (const Case& c :
       {Case{"R(GetPlayerPosition())", {"0", "0", "0"}}, Case{"R(GetPlayerSpeed())", {"0"}},
        Case{"R(select('#', GetPlayerDirection()))", {"0"}}, Case{"R(select('#', GetPlayerMass()))", {"0"}},
        Case{"R(select('#', IsPlayerMoveForward()))", {"0"}},
        Case{"R(select('#', IsPlayerMovingBackwards()))", {"0"}},
        Case{"R(select('#', GetPlayerSplineAngle(true)))", {"0"}}, Case{"R(select('#', GetNitro()))", {"0"}},
        Case{"R(select('#', IsNitro()))", {"0"}},
        // The racer functions with a racer need no level.
        Case{"R(GetPlayerSpeedAI(racer), IsInGloom(racer), GetPlayerSlide())", {"0", "false", "1"}}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Calls(c.code), c.seen);
  }
  AtRest();
  Run("PlayerApplyImpulse(0, 0, 5) PlayerApplyImpulse(1, 0, 0, 0, 0, 5) StopPlayerCar() PlayerNitro(1) "
      "LockPlayer(true) LockPlayers(true) Pleft() Pright()");
  // The tolerance is 0: without a level, the viewed-racer impulses and the stop leave the velocity
  // exactly zero.
  EXPECT_THAT(ToD3DX(Body().GetVelocity()), Near(D3DXVECTOR3(0, 0, 0), 0.0f));
  EXPECT_FALSE(racer->locked);
  EXPECT_EQ(racer->GetCar()->nitro, 0.0f);
  // An explicit racer still takes controls, which also shows that LockPlayer did not lock it.
  Run("SetCarParams(racer, 0.5, 0)");
  EXPECT_EQ(racer->throttle, 0.5f);
}

}  // namespace
