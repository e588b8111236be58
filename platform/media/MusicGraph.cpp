/*
 * Plays one audio file through a streaming voice, as one reference-counted object behind several
 * graph-style interfaces. RenderFile opens an AudioDecoder on the resolved path and creates the
 * voice. When the voice is audible, it also starts a worker that calls Pump every 20 ms under
 * mutex_; the voice's refill callback calls Pump under the same lock. Pump keeps up to four blocks
 * of decoded frames queued, starts the voice when it has stopped with blocks waiting, and posts
 * EC_COMPLETE once both decoder and queue are empty. Events sit under their own mutex, so a
 * GetEvent waiting on them never holds mutex_.
 */
#include "platform/media/MusicGraph.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/Decoder.h"
#include "platform/sound/DirectSound.h"
#include "platform/sound/Output.h"
#include "platform/win/Files.h"

namespace media {

namespace {

// At most kBlocks of these are queued: 4 × 8192 = 32768 frames, about 0.74 s at 44100 Hz.
constexpr size_t kBlockFrames = 8192;
constexpr size_t kBlocks = 4;
constexpr auto kWorkerPeriod = std::chrono::milliseconds(20);

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEvent,
                          public IMediaPosition,
                          public IBasicAudio {
 public:
  explicit FilterGraph(std::shared_ptr<snd::Output> output) : output_(std::move(output)) {}

  // quit_ is set under mutex_ so the worker's wait predicate sees it, and the worker is joined
  // before voice_ is reset, so no Pump can touch a voice being destroyed.
  ~FilterGraph() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    voice_.reset();
  }

  ULONG AddRef() override { return ++refs_; }
  // Every interface handed out shares this one count, so releasing the last pointer of any
  // interface deletes the whole graph.
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IGraphBuilder
  HRESULT RenderFile(const char* file, const char*) override {
    if (!file) return E_POINTER;
    std::lock_guard lock(mutex_);
    // A graph renders only one file; a second RenderFile is refused.
    if (decoder_) return VFW_E_WRONG_STATE;
    auto path = win::ResolveExisting(file);
    if (!path || !std::filesystem::is_regular_file(*path)) {
      std::fprintf(stderr, "Music: \"%s\" was not found\n", file);
      return VFW_E_NOT_FOUND;
    }
    std::string error;
    decoder_ = AudioDecoder::Open(*path, &error);
    if (!decoder_) {
      std::fprintf(stderr, "Music: \"%s\" cannot be played: %s\n", file, error.c_str());
      return VFW_E_UNSUPPORTED_STREAM;
    }
    path_ = *path;
    rate_ = decoder_->Rate();
    // One block of interleaved samples: 8192 frames × 2 channels gives 16384 values for stereo.
    block_.resize(kBlockFrames * decoder_->Channels());
    voice_ = std::make_unique<snd::StreamVoice>(output_, decoder_->Channels(), rate_);
    // volume_ may have been set before any file was rendered; it is applied to the new voice here.
    voice_->SetGain(snd::GainFromVolume(volume_));
    voice_->SetRefill([this] {
      std::lock_guard lock(mutex_);
      Pump();
    });
    // A silent voice gets no worker, and Pump returns at once for it, so nothing is ever decoded
    // or posted.
    if (voice_->Audible()) worker_ = std::thread([this] { Work(); });
    return S_OK;
  }

  HRESULT Abort() override { return S_OK; }

  HRESULT QueryInterface(IMediaControl** out) override {
    return Give(static_cast<IMediaControl*>(this), out);
  }
  HRESULT QueryInterface(IMediaEvent** out) override { return Give(static_cast<IMediaEvent*>(this), out); }
  HRESULT QueryInterface(IMediaPosition** out) override {
    return Give(static_cast<IMediaPosition*>(this), out);
  }
  HRESULT QueryInterface(IBasicAudio** out) override { return Give(static_cast<IBasicAudio*>(this), out); }

  // IMediaControl
  HRESULT Run() override {
    std::lock_guard lock(mutex_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    OAFilterState was = state_;
    state_ = State_Running;
    // Only a paused voice is resumed directly; after Stop or a seek the voice was stopped with an
    // empty queue, and Pump starts it once blocks are queued.
    if (was == State_Paused) voice_->Play();
    Pump();
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard lock(mutex_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    state_ = State_Paused;
    voice_->Pause();
    return S_OK;
  }

  HRESULT Stop() override {
    std::lock_guard lock(mutex_);
    if (!decoder_) return S_OK;
    if (state_ != State_Stopped) {
      // The heard position is read while still running or paused, then MoveTo re-seeks the decoder
      // there, so a later Run resumes where Stop happened.
      int64_t at = PositionFrames();
      state_ = State_Stopped;
      MoveTo(at);
    }
    DropEvents();
    return S_OK;
  }

  HRESULT GetState(LONG, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::lock_guard lock(mutex_);
    *state = state_;
    return S_OK;
  }

  // IMediaEvent
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock lock(eventMutex_);
    // A timeout of 0, or any negative value other than INFINITE_WAIT, skips the wait and only
    // checks the queue.
    auto ready = [this] { return !events_.empty(); };
    if (msTimeout == INFINITE_WAIT)
      eventReady_.wait(lock, ready);
    else if (msTimeout > 0)
      eventReady_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready);
    if (events_.empty()) return E_ABORT;
    *code = events_.front();
    *param1 = *param2 = 0;
    events_.pop_front();
    return S_OK;
  }

  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  // IMediaPosition
  HRESULT get_Duration(REFTIME* length) override {
    if (!length) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    *length = decoder_->Duration();
    return S_OK;
  }

  HRESULT put_CurrentPosition(REFTIME time) override {
    // NaN fails the comparison and is refused along with negative and infinite times.
    if (!(time >= 0) || !std::isfinite(time)) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    // Seconds become frames at the stream's rate: 12.5 s at 44100 Hz is frame 551250.
    MoveTo(static_cast<int64_t>(std::llround(time * rate_)));
    DropEvents();
    // Only a running graph refills at once; a paused or stopped one refills on its next Run.
    if (state_ == State_Running) Pump();
    return S_OK;
  }

  HRESULT get_CurrentPosition(REFTIME* time) override {
    if (!time) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    *time = static_cast<double>(PositionFrames()) / rate_;
    return S_OK;
  }

  // IBasicAudio
  HRESULT put_Volume(LONG volume) override {
    // The range is checked before locking; the value is stored even without a voice.
    if (volume < snd::DSBVOLUME_MIN || volume > snd::DSBVOLUME_MAX) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    if (voice_) voice_->SetGain(snd::GainFromVolume(volume));
    return S_OK;
  }

  HRESULT get_Volume(LONG* volume) override {
    if (!volume) return E_POINTER;
    std::lock_guard lock(mutex_);
    *volume = volume_;
    return S_OK;
  }

 private:
  template <typename T>
  HRESULT Give(T* self, T** out) {
    // Each handed-out pointer adds one reference that its holder must release.
    if (!out) return E_POINTER;
    AddRef();
    *out = self;
    return S_OK;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      // The wait releases mutex_, and it ends early when the destructor sets quit_.
      wake_.wait_for(lock, kWorkerPeriod, [this] { return quit_; });
      if (!quit_) Pump();
    }
  }

  // Keeps the voice fed while running; notices the end. Under mutex_.
  void Pump() {
    // completed_ keeps EC_COMPLETE from being posted twice; only MoveTo clears it.
    if (!voice_ || !voice_->Audible() || state_ != State_Running || completed_) return;
    // played_ grows by what Unqueue reports, keeping it at the frames before the first block still
    // queued.
    played_ += static_cast<int64_t>(voice_->Unqueue());
    while (voice_->QueuedBlocks() < kBlocks && !decoded_) {
      size_t n = decoder_->Read(block_.data(), kBlockFrames);
      if (n == 0) {
        decoded_ = true;
        break;
      }
      if (!voice_->Queue(block_.data(), n)) break;
    }
    if (voice_->Playing()) return;
    // A stopped voice with blocks (after a seek, Stop or underrun) is started; a stopped voice
    // with nothing left to decode means the piece has been heard out.
    if (voice_->QueuedBlocks() > 0) {
      voice_->Play();
    } else if (decoded_) {
      completed_ = true;
      PostEvent(EC_COMPLETE);
    }
  }

  // Frames from the start of the piece to what is heard now. Under mutex_.
  int64_t PositionFrames() {
    // Without sound the position is played_, which only MoveTo changes.
    if (!voice_->Audible()) return played_;
    played_ += static_cast<int64_t>(voice_->Unqueue());
    if (voice_->QueuedBlocks() == 0) return played_;
    // The heard position is the finished frames plus how far the voice is into its current block.
    return played_ + static_cast<int64_t>(voice_->PlayedOfCurrent());
  }

  // Drops what is queued and decodes from `frame` on. Under mutex_.
  void MoveTo(int64_t frame) {
    // Stopping the voice drops its queued blocks, which belong to the old position.
    voice_->Stop();
    double seconds = static_cast<double>(frame) / rate_;
    if (!decoder_->Seek(seconds)) {
      // The container cannot seek there: read it again from the start.
      std::string error;
      // If reopening fails too, the old decoder stays in place.
      auto fresh = AudioDecoder::Open(path_, &error);
      if (fresh) {
        decoder_ = std::move(fresh);
        decoder_->SkipFromStart(seconds);
      }
    }
    // played_ takes the requested frame whether or not the seek succeeded.
    played_ = frame;
    // Cleared so Pump refills from the new position and can report completion again.
    decoded_ = completed_ = false;
  }

  void PostEvent(LONG code) {
    {
      std::lock_guard lock(eventMutex_);
      events_.push_back(code);
    }
    // The waiter is notified after eventMutex_ is released, so it can take the lock at once.
    eventReady_.notify_all();
  }

  void DropEvents() {
    std::lock_guard lock(eventMutex_);
    events_.clear();
  }

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<snd::Output> output_;

  std::mutex mutex_;  // everything below except the events
  std::unique_ptr<AudioDecoder> decoder_;
  std::filesystem::path path_;
  std::unique_ptr<snd::StreamVoice> voice_;
  std::vector<int16_t> block_;
  int rate_ = 1;
  OAFilterState state_ = State_Stopped;
  LONG volume_ = 0;
  int64_t played_ = 0;      // frames before the first queued block
  bool decoded_ = false;    // the decoder has nothing more
  bool completed_ = false;  // everything was heard; EC_COMPLETE is out
  bool quit_ = false;
  std::condition_variable_any wake_;
  std::thread worker_;

  std::mutex eventMutex_;
  std::condition_variable eventReady_;
  std::deque<LONG> events_;
};

}  // namespace

HRESULT CreateFilterGraph(IGraphBuilder** graph) {
  // snd::OpenDefaultOutput supplies the output.
  return CreateFilterGraph(snd::OpenDefaultOutput(), graph);
}

HRESULT CreateFilterGraph(std::shared_ptr<snd::Output> output, IGraphBuilder** graph) {
  if (!graph) return E_POINTER;
  *graph = new FilterGraph(std::move(output));
  return S_OK;
}

}  // namespace media
