// The car's description document: defaults, every value read, the wheel
// count and the "fixed" text, the tuning sent to the script "jeep" for the
// player's car only, and the kept fuzz inputs of the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/RacingCarDescriptionFuzzBody.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/racing/physics/PhysicsTestSupport.h"
#include "tests/support/FuzzInputs.h"

namespace {

using namespace physicstest;

// A script manager whose running script "jeep" keeps the commands it gets.
class CarDescription : public scripttest::ScriptTest {
 protected:
  // Before each test the config goes back to its defaults, and the command-reading script "jeep"
  // is written, listed, loaded and added as a kernel task. Commands that ReadDescription sends
  // then queue up where Commands() can read them. The ASSERTs stop the test if the script cannot
  // be loaded or started.
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    WriteScript("jeep", scripttest::kCommandReader);
    WriteList("jeep t_level\n");
    ASSERT_TRUE(manager->LoadList());
    ASSERT_TRUE(kernel->AddTask(manager->GetScript("jeep")));
  }
  // The fixture's racer and car pointers are dropped before CollectGarbage, so the collection pass
  // no longer sees them held here. The manager is deleted before the base teardown runs.
  void TearDown() override {
    racer = nullptr;
    car = nullptr;
    CollectGarbage();
    delete manager;
    manager = nullptr;
    ScriptTest::TearDown();
  }

  // Each call replaces the fixture's racer and car, so a reference returned earlier refers to the
  // previous car. The player flag decides whether the tuning is sent to the script.
  CPCar& Read(const std::string& document, bool player) {
    racer = new CPPlayer("car");
    // Only the empty document may fail to parse; any other document must parse before the car
    // reads it.
    EXPECT_TRUE(racer->ParseDescription(reinterpret_cast<const uint8_t*>(document.data()),
                                        static_cast<int32_t>(document.size())) ||
                document.empty());
    car = new CPCar(racer.Get());
    car->ReadDescription(player);
    return *car;
  }
  // Returns every command the script has queued so far, including those from earlier Read calls in
  // the same test.
  static std::vector<std::string> Commands() { return scripttest::QueuedCommands("jeep"); }

  // Created with the fixture and deleted in TearDown.
  CPScriptManager* manager = new CPScriptManager;
  CPSmartPtr<CPPlayer> racer;
  CPSmartPtr<CPCar> car;
};

// The three documents are empty, rooted elsewhere, and a physics element with an empty geometry.
// Even as the player's car, none of them sends a command, because none gives an angle.
TEST_F(CarDescription, ADocumentWithoutTheElementsKeepsTheDefaults) {
  for (const char* document : {"", "<other/>", "<physics><geometry/></physics>"}) {
    SCOPED_TRACE(document);
    const CPCar& c = Read(document, true);
    EXPECT_EQ(c.wheelCount, 4);
    EXPECT_EQ(c.sensorLength, 1.5f);
    EXPECT_EQ(c.radius, 0.5f);
    EXPECT_EQ(c.springFront, 140.0f);
    EXPECT_EQ(c.springRear, 150.0f);
    EXPECT_EQ(c.damping, 150.0f);
    EXPECT_EQ(c.gripFront, 100.0f);
    EXPECT_EQ(c.gripRear, 240.0f);
    EXPECT_EQ(c.slide, 0.9f);
    EXPECT_EQ(c.driveForward, 100.0f);
    EXPECT_EQ(c.driveReverse, 100.0f);
    EXPECT_EQ(c.brake, 100.0f);
    EXPECT_EQ(c.pitch, 0.1f);
    EXPECT_EQ(c.maxForwardSpeed, 30.0f);
    EXPECT_EQ(c.maxReverseSpeed, 15.0f);
    EXPECT_FALSE(c.debugDrawing);
    EXPECT_FALSE(c.fixedAtUpperLimit);
    EXPECT_FALSE(c.fixedAtFullExtension);
    EXPECT_EQ(c.shadowName, "");
    EXPECT_TRUE(Commands().empty());
  }
}

TEST_F(CarDescription, EveryValueIsReadAndThePlayersTuningGoesToTheScript) {
  const CPCar& c = Read(R"(<physics debug="true">
      <geometry><wheels count="6" x="0.25" y="0.5" length="2" radius="0.4" front_min_radius="0.1"
                        back_min_radius="0.2" width="0.3" fixed="max"/></geometry>
      <params>
        <wheels spring1="11" spring2="12" damping="13"/>
        <speed max_front_speed="40" max_rear_speed="20" angle="1.234"/>
        <acceleration accel_front="2.5" accel_back="3" speed_front="4.126" speed_back="5" front="200"
                      back="150" brake="90"/>
        <friction front="110" back="250" slide="0.8"/>
        <inertion yaw="0.3" pitch="0.4"/>
      </params>
    </physics>
    <camera fov_div="1.5"/>
    <render><shadow name="jeep_shadow"/></render>)",
                        true);
  EXPECT_EQ(c.wheelCount, 6);
  EXPECT_EQ(c.sensorSideOffset, 0.25f);
  EXPECT_EQ(c.sensorHeight, 0.5f);
  EXPECT_EQ(c.sensorLength, 2.0f);
  EXPECT_EQ(c.radius, 0.4f);
  EXPECT_EQ(c.frontUpperLimit, 0.1f);
  EXPECT_EQ(c.rearUpperLimit, 0.2f);
  EXPECT_EQ(c.width, 0.3f);
  EXPECT_TRUE(c.fixedAtFullExtension);
  EXPECT_FALSE(c.fixedAtUpperLimit);
  EXPECT_TRUE(c.debugDrawing);
  EXPECT_EQ(c.springFront, 11.0f);
  EXPECT_EQ(c.springRear, 12.0f);
  EXPECT_EQ(c.damping, 13.0f);
  EXPECT_EQ(c.maxForwardSpeed, 40.0f);
  EXPECT_EQ(c.maxReverseSpeed, 20.0f);
  EXPECT_EQ(c.driveForward, 200.0f);
  EXPECT_EQ(c.driveReverse, 150.0f);
  EXPECT_EQ(c.brake, 90.0f);
  EXPECT_EQ(c.gripFront, 110.0f);
  EXPECT_EQ(c.gripRear, 250.0f);
  EXPECT_EQ(c.slide, 0.8f);
  EXPECT_EQ(c.yaw, 0.3f);
  EXPECT_EQ(c.pitch, 0.4f);
  EXPECT_EQ(c.shadowName, "jeep_shadow");
  // Each command prints its values with two decimals. The first carries angle 1.234 as 1.23,
  // fov_div 1.5, accel_front 2.5 and accel_back 3. The second carries speed_front 4.126 as 4.13
  // and speed_back 5.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"set_car_params:1.23:1.50:2.50:3.00", "set_car_params2:4.13:5.00"}));
}

TEST_F(CarDescription, TheWheelCountIsTruncatedAndKeptWithinTheTables) {
  struct Case {
    const char* count;
    int32_t wheels;
  };
  // Counts are truncated toward zero and clamped to 0..8: "2.9" gives 2, "-0.5" gives 0, "-1"
  // gives 0, and "9" and "1e30" give 8. Text that is not a finite number ("many", "nan") keeps the
  // default of 4.
  for (const Case& c : {Case{"2.9", 2}, Case{"9", 8}, Case{"8", 8}, Case{"-1", 0}, Case{"-0.5", 0},
                        Case{"1e30", 8}, Case{"many", 4}, Case{"nan", 4}}) {
    SCOPED_TRACE(c.count);
    // The reader's warnings are captured and thrown away so they do not clutter the output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(std::string("<physics><geometry><wheels count=\"") + c.count + "\"/></geometry></physics>",
                   false)
                  .wheelCount,
              c.wheels);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(CarDescription, FixedComparesItsTextExactly) {
  struct Case {
    const char* attribute;
    bool upper, full;
  };
  // Only the exact lowercase "min" sets fixedAtUpperLimit and only "max" sets
  // fixedAtFullExtension. Other case, empty text or a missing attribute sets neither.
  for (const Case& c : {Case{"fixed=\"min\"", true, false}, Case{"fixed=\"max\"", false, true},
                        Case{"fixed=\"MIN\"", false, false}, Case{"fixed=\"\"", false, false},
                        Case{"", false, false}}) {
    SCOPED_TRACE(c.attribute);
    const CPCar& car = Read(std::string("<physics><geometry><wheels ") + c.attribute + "/></geometry></physics>", false);
    EXPECT_EQ(car.fixedAtUpperLimit, c.upper);
    EXPECT_EQ(car.fixedAtFullExtension, c.full);
  }
}

TEST_F(CarDescription, TheScriptHearsOnlyThePlayersCarAndOnlyWithAnAngle) {
  struct Case {
    const char* document;
    bool player;
    std::vector<std::string> commands;
  };
  const char* withoutAngle = R"(<physics><params><speed max_front_speed="3"/>
      <acceleration accel_front="1"/></params></physics><camera fov_div="2"/>)";
  // A value missing beside the angle goes as 0.
  const char* angleOnly = R"(<physics><params><speed angle="0.5"/></params></physics>)";
  for (const Case& c : {Case{withoutAngle, true, {}}, Case{angleOnly, false, {}},
                        Case{angleOnly, true, {"set_car_params:0.50:0.00:0.00:0.00", "set_car_params2:0.00:0.00"}}}) {
    SCOPED_TRACE(c.document);
    SCOPED_TRACE(c.player);
    // The script's queue grows across iterations, so only the commands added by this Read are
    // compared.
    const size_t before = Commands().size();
    Read(c.document, c.player);
    const std::vector<std::string> all = Commands();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.commands);
  }
}

// "inf" and "nan" are rejected with a message that names the attribute, so the springs keep 140
// and 150. "1e300" is finite but too large for a float, and is clamped rather than rejected.
TEST_F(CarDescription, NumbersThatAreNotFiniteKeepTheDefault) {
  testing::internal::CaptureStderr();
  const CPCar& c = Read(R"(<physics><params><wheels spring1="inf" spring2="nan" damping="1e300"/></params></physics>)",
                        false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("spring1"), std::string::npos);
  EXPECT_EQ(c.springFront, 140.0f);
  EXPECT_EQ(c.springRear, 150.0f);
  EXPECT_EQ(c.damping, 3.40282347e38f);  // as large as a float goes
}

TEST(CarDescriptionFuzz, KeptInputsRunClean) {
  // The count must be above zero, so the test fails when no kept inputs are found instead of
  // passing on nothing.
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingCarDescription", fuzzbody::RacingCarDescription), 0u);
}

}  // namespace
