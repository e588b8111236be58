// The sound output everything audible plays through: one OpenAL device with
// its mixing context. The DirectSound-like device (DirectSound.h) and the
// music graphs (platform/media) share the program's default output; tests
// make a loopback output and read the mixed samples back.
//
// An output that cannot be opened is "sound off": callers get a null output
// and carry on silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace snd {

class Output;  // defined in AlOutput.h, which only this layer includes

// The program's default playback device, shared while anyone holds it.
// Null when no device can be opened (the reason is logged once).
std::shared_ptr<Output> OpenDefaultOutput();

// Whether the program's default output is open: someone still holds it
// (devices, their buffers or music graphs on it).
bool DefaultOutputOpen();

// Makes `output` the program's default output for as long as anyone holds
// it: devices and music graphs made on the default output then play through
// it (tests hand a loopback output to code that opens the default one).
void UseAsDefaultOutput(const std::shared_ptr<Output>& output);

// A named playback device ("" or null for the default). Null when it cannot
// be opened.
std::shared_ptr<Output> OpenNamedOutput(const char* name);

// A device that mixes only when asked: RenderLoopback fills `frames` frames
// of interleaved floats (channels 1 or 2) at `rate` samples per second.
// Null when the OpenAL library cannot make one.
std::shared_ptr<Output> OpenLoopbackOutput(int rate, int channels);
bool RenderLoopback(Output& output, float* interleaved, int frames);

// Marks the output lost, as when the system takes the device away: every
// buffer on it reports DSBSTATUS_BUFFERLOST until restored. Restoring
// succeeds again at once (the device itself is still there).
void SimulateDeviceLoss(Output& output);

// A streaming voice: blocks of 16-bit interleaved samples queued behind each
// other and played in order, not positioned in 3D. The music graphs play
// through it. All operations are safe from any thread; with a null output
// they do nothing (nothing is ever queued or played).
class StreamVoice {
 public:
  // channels 1 or 2, rate in samples per second.
  StreamVoice(std::shared_ptr<Output> output, int channels, int rate);
  ~StreamVoice();
  StreamVoice(const StreamVoice&) = delete;
  StreamVoice& operator=(const StreamVoice&) = delete;

  bool Audible() const { return output_ != nullptr; }

  // Appends one block of `frames` frames. False when it cannot be queued.
  bool Queue(const int16_t* samples, size_t frames);
  // Removes the blocks that have finished playing and returns their frames.
  size_t Unqueue();
  // Blocks queued and not yet unqueued (playing, waiting or finished).
  size_t QueuedBlocks();
  // Frames played of the first queued block.
  size_t PlayedOfCurrent();
  bool Playing();

  void Play();
  void Pause();
  // Stops and drops every queued block.
  void Stop();
  // Linear gain, 0..1.
  void SetGain(float gain);

  // A refill step for a loopback output: RenderLoopback calls it before it
  // mixes, so tests hear queued data exactly as a timely feeder would give
  // it. Real outputs never call it.
  void SetRefill(std::function<void()> refill);

 private:
  struct State;
  size_t EnsureSource();
  std::shared_ptr<Output> output_;
  std::unique_ptr<State> state_;
};

}  // namespace snd
