/*
 * Opens OpenAL devices, either real ones or loopback ones mixed on demand, and wraps each in an
 * Output that keeps a recursive lock, a context, loss state and a generation counter. Every AL
 * call goes through Output::Scope, which takes the lock and makes the output's context current on
 * the calling thread. When a device is lost, Recover rebuilds the device and context and bumps the
 * generation. StreamVoice compares that generation with its own to drop dead names and count their
 * queued frames as played. Render on a loopback output runs the registered voice refills and then
 * mixes.
 */
#include "platform/sound/AlOutput.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <utility>

namespace snd {

namespace {

// Enough sources that no game runs out: every sound buffer keeps one.
constexpr ALCint kMonoSources = 1024;
constexpr ALCint kStereoSources = 64;
constexpr auto kReopenInterval = std::chrono::seconds(2);

std::mutex g_defaultMutex;
// Only a weak reference, so the shared default device closes once the last caller drops it;
// g_reportedNoDevice keeps the failure message to one line per process.
std::weak_ptr<Output> g_default;
bool g_reportedNoDevice = false;

}  // namespace

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// lock_ is declared before previous_, so the lock is held before the current context is read. The
// context is switched only when it differs.
Output::Scope::Scope(Output& output) : lock_(output.mutex_), previous_(alcGetThreadContext()) {
  if (previous_ != output.context_) alcSetThreadContext(output.context_);
}

// Runs before lock_ is destroyed, so the previous context is restored while the lock is still
// held.
Output::Scope::~Scope() {
  if (alcGetThreadContext() != previous_) alcSetThreadContext(previous_);
}

Output::~Output() {
  if (context_) {
    // Clears the thread's context first so this thread is not left with a destroyed context
    // current.
    if (alcGetThreadContext() == context_) alcSetThreadContext(nullptr);
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
}

// Zero-terminated ALC attribute list. A loopback output at 48000 Hz in stereo gets {MONO,1024,
// STEREO,64, CHANNELS,STEREO, TYPE,FLOAT, HRTF,FALSE, FREQUENCY,48000, 0}. With rate_ 0 the
// frequency pair is left out and the device picks its own rate.
std::vector<ALCint> Output::Attributes() const {
  std::vector<ALCint> attrs = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources};
  if (loopback_) {
    attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, loopChannels_ == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
  }
  if (rate_ > 0) attrs.insert(attrs.end(), {ALC_FREQUENCY, rate_});
  attrs.push_back(0);
  return attrs;
}

// Shared by both opens and Recover. On failure device_ and context_ are both null. The Scope comes
// after context_ is set, so the distance model and the stored listener go to the new context.
bool Output::Create() {
  device_ =
      loopback_ ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(name_.empty() ? nullptr : name_.c_str());
  if (!device_) return false;
  std::vector<ALCint> attrs = Attributes();
  context_ = alcCreateContext(device_, attrs.data());
  if (!context_) {
    alcCloseDevice(device_);
    device_ = nullptr;
    return false;
  }
  hasDisconnect_ = !loopback_ && alcIsExtensionPresent(device_, "ALC_EXT_disconnect");
  Scope scope(*this);
  alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
  ApplyListener();
  return true;
}

// The constructor is private, hence new rather than make_shared. A null name becomes empty and
// opens the system's default device.
std::shared_ptr<Output> Output::Open(const char* name) {
  std::shared_ptr<Output> output(new Output);
  output->name_ = name ? name : "";
  if (!output->Create()) return nullptr;
  return output;
}

std::shared_ptr<Output> Output::OpenLoopback(int rate, int channels) {
  // Rejects a bad format before any device is opened.
  if (rate <= 0 || (channels != 1 && channels != 2)) return nullptr;
  std::shared_ptr<Output> output(new Output);
  output->loopback_ = true;
  output->rate_ = rate;
  output->loopChannels_ = channels;
  if (!output->Create()) return nullptr;
  return output;
}

void Output::SetMixingRate(int rate) {
  std::lock_guard lock(mutex_);
  // Loopback rates are fixed at creation, and asking for the current rate does nothing.
  if (loopback_ || !device_ || rate == rate_) return;
  rate_ = rate;
  std::vector<ALCint> attrs = Attributes();
  if (!alcResetDeviceSOFT(device_, attrs.data()))
    LogLine("Sound: the device keeps its own mixing rate (asked for %d)", rate);
}

bool Output::Lost() {
  std::lock_guard lock(mutex_);
  // Queries the device only while not already lost and only if the disconnect extension exists.
  // connected starts at 1, so a query that writes nothing does not count as a loss.
  if (!lost_ && hasDisconnect_ && device_) {
    ALCint connected = 1;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (!connected) {
      LogLine("Sound: the sound device was disconnected");
      MarkLost();
    }
  }
  return lost_;
}

void Output::MarkLost() {
  std::lock_guard lock(mutex_);
  lost_ = true;
  // Grows on every call, even when already lost, so callers can tell one loss from the next.
  ++lossEpoch_;
}

bool Output::Recover() {
  std::lock_guard lock(mutex_);
  if (!lost_) return true;
  // A simulated loss or a loopback loss is cleared without reopening anything.
  if (simulatedLoss_ || loopback_) {
    lost_ = simulatedLoss_ = false;
    return true;
  }
  auto now = std::chrono::steady_clock::now();
  // A default time_point means no reopen was tried yet. After a failed try at 10 s, a call at 11 s
  // returns false at once, and one at 12 s tries again.
  if (lastReopen_ != std::chrono::steady_clock::time_point{} && now - lastReopen_ < kReopenInterval)
    return false;
  lastReopen_ = now;
  // Saved before the old context is made non-current and destroyed.
  ALCcontext* current = alcGetThreadContext();
  if (context_) {
    alcSetThreadContext(nullptr);
    alcDestroyContext(context_);
    context_ = nullptr;
  }
  if (device_) alcCloseDevice(device_);
  device_ = nullptr;
  bool ok = Create();
  // Bumped even when Create failed, so voices never reuse names from the destroyed context.
  ++generation_;
  // Any Scope of this thread goes on with the new context.
  alcSetThreadContext(current == nullptr ? nullptr : context_);
  if (!ok) return false;
  lost_ = false;
  LogLine("Sound: the sound device is back");
  return true;
}

void Output::SetListener(const Listener& listener) {
  Scope scope(*this);
  // Kept so Create can reapply it after a reopen.
  listener_ = listener;
  ApplyListener();
}

// Needs this output's context current. Both callers run it inside a Scope.
void Output::ApplyListener() {
  alListenerfv(AL_POSITION, listener_.position);
  alListenerfv(AL_VELOCITY, listener_.velocity);
  alListenerfv(AL_ORIENTATION, listener_.orientation);
  alDopplerFactor(listener_.doppler);
  alSpeedOfSound(listener_.speedOfSound);
}

bool Output::Render(float* interleaved, int frames) {
  // Only a loopback output renders. interleaved must hold frames times loopChannels_ floats, and
  // zero frames succeeds even with a null buffer.
  if (!loopback_ || frames < 0) return false;
  if (frames == 0) return true;
  if (!interleaved) return false;
  // Strong copies are taken under the lock and called from the copy. A refill that adds refills on
  // this thread then cannot disturb the loop, and a voice destroyed meanwhile keeps its function
  // alive until the call ends.
  std::vector<std::shared_ptr<std::function<void()>>> refills;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(refills_, [](const auto& w) { return w.expired(); });
    for (auto& w : refills_)
      if (auto f = w.lock()) refills.push_back(std::move(f));
  }
  for (auto& f : refills) (*f)();
  refills.clear();
  Scope scope(*this);
  alcRenderSamplesSOFT(device_, interleaved, frames);
  return true;
}

void Output::AddRefill(std::weak_ptr<std::function<void()>> refill) {
  std::lock_guard lock(mutex_);
  // Expired entries are pruned on every add, so destroyed voices do not pile up.
  std::erase_if(refills_, [](const auto& w) { return w.expired(); });
  refills_.push_back(std::move(refill));
}

std::shared_ptr<Output> OpenDefaultOutput() {
  std::lock_guard lock(g_defaultMutex);
  if (auto output = g_default.lock()) return output;
  auto output = Output::Open(nullptr);
  if (!output) {
    // Logged once per process even if opening keeps failing.
    if (!g_reportedNoDevice) LogLine("Sound: no sound device could be opened; the sound is off");
    g_reportedNoDevice = true;
    return nullptr;
  }
  g_default = output;
  return output;
}

bool DefaultOutputOpen() {
  std::lock_guard lock(g_defaultMutex);
  return !g_default.expired();
}

// Makes later OpenDefaultOutput calls share this output, such as a loopback one. A null pointer
// leaves the slot expired, so the next call opens the real device.
void UseAsDefaultOutput(const std::shared_ptr<Output>& output) {
  std::lock_guard lock(g_defaultMutex);
  g_default = output;
}

std::shared_ptr<Output> OpenNamedOutput(const char* name) {
  // A null or empty name gives the shared default. Each named call opens a separate device.
  if (!name || !*name) return OpenDefaultOutput();
  auto output = Output::Open(name);
  if (!output) LogLine("Sound: the sound device \"%s\" could not be opened; the sound is off", name);
  return output;
}

std::shared_ptr<Output> OpenLoopbackOutput(int rate, int channels) {
  return Output::OpenLoopback(rate, channels);
}

bool RenderLoopback(Output& output, float* interleaved, int frames) {
  return output.Render(interleaved, frames);
}

void SimulateDeviceLoss(Output& output) {
  std::lock_guard lock(output.mutex_);
  // The flag makes Recover clear the loss without a reopen, so the generation and all AL names
  // stay valid.
  output.simulatedLoss_ = true;
  output.MarkLost();
}

// ---------------------------------------------------------------------------
// StreamVoice

struct StreamVoice::State {
  int channels = 2;
  int rate = 44100;
  float gain = 1.0f;
  // 0 means no source. generation is the output generation under which source and buffers were
  // made. queued is in play order, spare holds unqueued buffers for reuse. refill is owned here,
  // and the Output keeps only a weak pointer to it.
  ALuint source = 0;
  uint64_t generation = 0;
  std::deque<std::pair<ALuint, size_t>> queued;  // buffer name, frames
  std::vector<ALuint> spare;
  std::shared_ptr<std::function<void()>> refill;
};

StreamVoice::StreamVoice(std::shared_ptr<Output> output, int channels, int rate)
    : output_(std::move(output)), state_(std::make_unique<State>()) {
  // Any count but 1 becomes stereo, and a rate of zero or below becomes 44100.
  state_->channels = channels == 1 ? 1 : 2;
  state_->rate = rate > 0 ? rate : 44100;
}

StreamVoice::~StreamVoice() {
  if (!output_) return;
  Output::Scope scope(*output_);
  // Names from an older generation no longer exist and are not deleted.
  if (state_->source && state_->generation == output_->Generation()) {
    alSourceStop(state_->source);
    alSourcei(state_->source, AL_BUFFER, 0);
    alDeleteSources(1, &state_->source);
    for (auto& [name, frames] : state_->queued) alDeleteBuffers(1, &name);
    if (!state_->spare.empty())
      alDeleteBuffers(static_cast<ALsizei>(state_->spare.size()), state_->spare.data());
  }
}

// Makes sure the voice has a source on the output's current device. After a
// reopen the old names are gone: whatever was queued counts as played.
size_t StreamVoice::EnsureSource() {
  Output& output = *output_;
  State& s = *state_;
  size_t dropped = 0;
  // With blocks of 1024 and 512 frames queued under generation 1 and the output now at 2, this
  // returns 1536. The old names are forgotten without deleting.
  if (s.source && s.generation != output.Generation()) {
    for (auto& q : s.queued) dropped += q.second;
    s.queued.clear();
    s.spare.clear();
    s.source = 0;
  }
  if (!s.source) {
    // Clears any earlier error so the check below sees only alGenSources.
    alGetError();
    alGenSources(1, &s.source);
    if (alGetError() != AL_NO_ERROR) {
      s.source = 0;
      return dropped;
    }
    s.generation = output.Generation();
    // Placed at the listener with rolloff 0, so the stream plays unpositioned at its gain alone.
    alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s.source, AL_POSITION, 0, 0, 0);
    alSourcef(s.source, AL_ROLLOFF_FACTOR, 0);
    alSourcef(s.source, AL_GAIN, s.gain);
  }
  return dropped;
}

bool StreamVoice::Queue(const int16_t* samples, size_t frames) {
  if (!output_ || !samples || frames == 0) return false;
  Output::Scope scope(*output_);
  EnsureSource();
  State& s = *state_;
  if (!s.source) return false;
  ALuint buffer = 0;
  alGetError();
  if (!s.spare.empty()) {
    buffer = s.spare.back();
    s.spare.pop_back();
  } else {
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return false;
  }
  // A block of 1024 stereo frames is 1024*2*2 = 4096 bytes. A buffer whose queueing fails goes
  // back to spare.
  alBufferData(buffer, s.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples,
               static_cast<ALsizei>(frames * s.channels * sizeof(int16_t)), s.rate);
  alSourceQueueBuffers(s.source, 1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    s.spare.push_back(buffer);
    return false;
  }
  s.queued.emplace_back(buffer, frames);
  return true;
}

size_t StreamVoice::Unqueue() {
  if (!output_) return 0;
  Output::Scope scope(*output_);
  // The result includes frames dropped by a reopen. Processed buffers leave in play order, so the
  // front of queued matches each unqueued name. With 1024, 512 and 2048 queued and 2 processed,
  // this returns 1536.
  size_t done = EnsureSource();
  State& s = *state_;
  if (!s.source) return done;
  ALint processed = 0;
  alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !s.queued.empty()) {
    ALuint name = 0;
    alSourceUnqueueBuffers(s.source, 1, &name);
    done += s.queued.front().second;
    s.spare.push_back(s.queued.front().first);
    s.queued.pop_front();
  }
  return done;
}

size_t StreamVoice::QueuedBlocks() {
  if (!output_) return 0;
  Output::Scope scope(*output_);
  // Blocks from a stale generation count as already played.
  return state_->generation == output_->Generation() ? state_->queued.size() : 0;
}

size_t StreamVoice::PlayedOfCurrent() {
  if (!output_) return 0;
  Output::Scope scope(*output_);
  State& s = *state_;
  if (!s.source || s.generation != output_->Generation()) return 0;
  ALint offset = 0;
  alGetSourcei(s.source, AL_SAMPLE_OFFSET, &offset);
  // A negative offset is reported as 0.
  return offset > 0 ? static_cast<size_t>(offset) : 0;
}

bool StreamVoice::Playing() {
  if (!output_) return false;
  Output::Scope scope(*output_);
  State& s = *state_;
  if (!s.source || s.generation != output_->Generation()) return false;
  ALint state = 0;
  alGetSourcei(s.source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void StreamVoice::Play() {
  if (!output_) return;
  Output::Scope scope(*output_);
  EnsureSource();
  State& s = *state_;
  // A fresh source after a reopen has nothing queued, so playback waits for Queue.
  if (!s.source || s.queued.empty()) return;
  ALint state = 0;
  alGetSourcei(s.source, AL_SOURCE_STATE, &state);
  // Skips an already playing source so the stream is not restarted.
  if (state != AL_PLAYING) alSourcePlay(s.source);
}

void StreamVoice::Pause() {
  if (!output_) return;
  Output::Scope scope(*output_);
  State& s = *state_;
  // Pausing never creates a source.
  if (s.source && s.generation == output_->Generation()) alSourcePause(s.source);
}

void StreamVoice::Stop() {
  if (!output_) return;
  Output::Scope scope(*output_);
  EnsureSource();
  State& s = *state_;
  if (!s.source) return;
  alSourceStop(s.source);
  // Detaching the buffer empties the AL queue. The names go to spare for the next Queue.
  alSourcei(s.source, AL_BUFFER, 0);
  for (auto& q : s.queued) s.spare.push_back(q.first);
  s.queued.clear();
}

void StreamVoice::SetGain(float gain) {
  if (!output_) return;
  Output::Scope scope(*output_);
  // Stored so EnsureSource gives a new source after a reopen the same gain.
  state_->gain = gain;
  if (state_->source && state_->generation == output_->Generation()) alSourcef(state_->source, AL_GAIN, gain);
}

void StreamVoice::SetRefill(std::function<void()> refill) {
  if (!output_) return;
  // Replacing the refill frees the previous one, and its weak entry in the output expires and is
  // pruned.
  state_->refill = std::make_shared<std::function<void()>>(std::move(refill));
  output_->AddRefill(state_->refill);
}

}  // namespace snd
