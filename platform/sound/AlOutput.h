// Inside the sound layer only: the OpenAL device and context behind an
// Output. Nothing outside platform/sound includes this header.
#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/Output.h"

namespace snd {

// One line to standard error, the program's log.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Output {
 public:
  ~Output();

  // Makes the context current on this thread (restoring the previous one at
  // the end) and holds the output's lock. Every AL call happens inside one.
  class Scope {
   public:
    explicit Scope(Output& output);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    ALCcontext* previous_;
  };

  static std::shared_ptr<Output> Open(const char* name);
  static std::shared_ptr<Output> OpenLoopback(int rate, int channels);

  bool IsLoopback() const { return loopback_; }

  // Changes of the mixing rate (real devices only; logged when refused).
  void SetMixingRate(int rate);

  // Loss. `generation` changes whenever the device was reopened: AL names
  // made under an older generation no longer exist.
  bool Lost();  // also notices a device the system disconnected
  uint64_t LossEpoch() const { return lossEpoch_; }
  uint64_t Generation() const { return generation_; }
  void MarkLost();
  // Tries to get the device back (a reopen is tried at most every 2 s).
  bool Recover();

  // Listener values in OpenAL's frame, reapplied after a reopen.
  struct Listener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float orientation[6] = {0, 0, -1, 0, 1, 0};
    float doppler = 1.0f;
    float speedOfSound = 343.3f;
  };
  void SetListener(const Listener& listener);

  bool Render(float* interleaved, int frames);
  void AddRefill(std::weak_ptr<std::function<void()>> refill);

  std::recursive_mutex& Mutex() { return mutex_; }

 private:
  Output() = default;
  bool Create();
  void ApplyListener();
  std::vector<ALCint> Attributes() const;

  std::recursive_mutex mutex_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  std::string name_;
  bool loopback_ = false;
  int rate_ = 0;  // 0: the device's own
  int loopChannels_ = 2;
  bool hasDisconnect_ = false;
  bool lost_ = false;
  bool simulatedLoss_ = false;
  uint64_t lossEpoch_ = 0;
  uint64_t generation_ = 1;
  std::chrono::steady_clock::time_point lastReopen_{};
  Listener listener_;
  std::vector<std::weak_ptr<std::function<void()>>> refills_;

  friend void SimulateDeviceLoss(Output&);
};

}  // namespace snd
