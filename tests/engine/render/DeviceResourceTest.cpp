// The device-resource list: registration order, broadcasts, removal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/render/PDeviceResource.h"

namespace {

// Each callback appends 'L' or 'R' and then the recorder's name to one shared log, so a single
// string shows the order in which a broadcast reached every recorder.
class Recorder : public CPDeviceResource {
 public:
  Recorder(std::string* log, char name) : log_(log), name_(name) {}
  void OnLostDevice() override {
    *log_ += 'L';
    *log_ += name_;
    if (onLost) onLost();
  }
  void OnResetDevice() override {
    *log_ += 'R';
    *log_ += name_;
  }
  std::function<void()> onLost;

 private:
  std::string* log_;
  char name_;
};

TEST(DeviceResources, BroadcastsFollowCreationOrder) {
  // Other resources may already be registered, so the count is checked against this starting value
  // and not against zero.
  const size_t before = CountDeviceResources();
  std::string log;
  LoseAllDeviceResources();
  ResetAllDeviceResources();
  EXPECT_EQ(log, "");
  {
    Recorder a(&log, 'a'), b(&log, 'b'), c(&log, 'c');
    EXPECT_EQ(CountDeviceResources(), before + 3);
    LoseAllDeviceResources();
    ResetAllDeviceResources();
    // Every loss runs before any reset, and each broadcast visits resources in the order they were
    // created.
    EXPECT_EQ(log, "LaLbLcRaRbRc");
  }
  EXPECT_EQ(CountDeviceResources(), before);
}

TEST(DeviceResources, DestroyingTheMiddleOneKeepsTheOthersInOrder) {
  std::string log;
  Recorder a(&log, 'a');
  auto b = std::make_unique<Recorder>(&log, 'b');
  Recorder c(&log, 'c');
  LoseAllDeviceResources();
  // b is gone before the reset, so it only gets the loss: "Lb" is logged but "Rb" is not.
  b.reset();  // between the two broadcasts
  ResetAllDeviceResources();
  EXPECT_EQ(log, "LaLbLcRaRc");
}

TEST(DeviceResources, AResourceDestroyedByAnEarlierCallbackIsNotCalled) {
  std::string log;
  Recorder a(&log, 'a');
  auto b = std::make_unique<Recorder>(&log, 'b');
  // a's loss callback destroys b, which comes after a in the list, during the same broadcast; the
  // expected "LaLc" shows b is skipped and c is still reached.
  a.onLost = [&b] { b.reset(); };
  Recorder c(&log, 'c');
  LoseAllDeviceResources();
  EXPECT_EQ(log, "LaLc");
}

}  // namespace
