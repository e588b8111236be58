// The music graph decoding files made at test time, heard through a
// loopback output whose mixed samples are read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/media/MusicGraph.h"
#include "platform/sound/Output.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace media;

// The loopback output runs at this rate, and so do the generated files. kChunk is the step of
// PlayToEnd, so completion is seen up to one chunk late, which is why the limits below add 2 *
// kChunk.
constexpr int kRate = 44100;
constexpr int kChunk = 2048;

// Lets a unique_ptr hold one reference to a COM-style interface and give it back with Release
// rather than delete.
template <typename T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser<T>>;

// The shell's `command -v` exits with 0 only when ffmpeg is on the PATH, and std::system passes
// that on as 0.
bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

// A mono 16-bit WAVE file of the given samples.
std::string Wave(const std::vector<int16_t>& samples, int rate) {
  std::string f;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    for (int i = 0; i < 2; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  f += "RIFF";
  // The RIFF size counts everything after its first 8 bytes: "WAVE" (4), the fmt chunk (24) and
  // the data header (8) make 36, plus the data. For example, 1000 samples give 2000 data bytes and
  // a size of 2036.
  put32(36 + bytes);
  f += "WAVEfmt ";
  // The fields are the fmt size 16, format 1, one channel, the rate, a byte rate of rate*2, a
  // block of 2 bytes and 16 bits per sample, all for mono 16-bit data.
  put32(16);
  put16(1);
  put16(1);
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * 2));
  put16(2);
  put16(16);
  f += "data";
  put32(bytes);
  f.append(reinterpret_cast<const char*>(samples.data()), bytes);
  return f;
}

// A sine that starts at 0 with a peak of amp times full scale. At 441 Hz and 44100 Hz, one period
// is 100 frames.
std::vector<int16_t> Tone(double hz, int rate, int frames, double amp = 0.5) {
  std::vector<int16_t> s(frames);
  for (int i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return s;
}

// The loopback output makes no sound on its own. Playback moves forward only when Render pulls
// frames, so each test sets the pace.
class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two channels mean interleaved stereo. The helpers below read only the left channel,
    // out[2*i].
    output_ = snd::OpenLoopbackOutput(kRate, 2);
    ASSERT_NE(output_, nullptr);
  }

  // A graph with `file` rendered; its interfaces in the fields.
  HRESULT Open(const char* file) {
    IGraphBuilder* g = nullptr;
    EXPECT_EQ(CreateFilterGraph(output_, &g), S_OK);
    graph_.reset(g);
    IMediaControl* c = nullptr;
    IMediaEvent* e = nullptr;
    IMediaPosition* p = nullptr;
    IBasicAudio* a = nullptr;
    EXPECT_EQ(g->QueryInterface(&c), S_OK);
    EXPECT_EQ(g->QueryInterface(&e), S_OK);
    EXPECT_EQ(g->QueryInterface(&p), S_OK);
    EXPECT_EQ(g->QueryInterface(&a), S_OK);
    control_.reset(c);
    event_.reset(e);
    position_.reset(p);
    audio_.reset(a);
    return g->RenderFile(file, nullptr);
  }

  // Pulls `frames` stereo frames, which also moves the graph's position forward by that much.
  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(snd::RenderLoopback(*output_, out.data(), frames));
    return out;
  }

  // A timeout of 0 only polls. Any event read is freed, but only EC_COMPLETE counts, so other
  // events are dropped.
  bool Completed() {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (event_->GetEvent(&code, &p1, &p2, 0) != S_OK) return false;
    EXPECT_EQ(event_->FreeEventParams(code, p1, p2), S_OK);
    return code == EC_COMPLETE;
  }

  struct Heard {
    int frames = 0;        // frames rendered until the completion event
    int audible = 0;       // of them, frames with sound
    // For example, 440 Hz over 22050 audible frames gives 220 crossings, and 220 * 44100 / 22050
    // is 440.
    double frequency = 0;  // upward zero crossings per second while audible
  };

  // Renders until EC_COMPLETE (or `limit` frames).
  Heard PlayToEnd(int limit = 10 * kRate) {
    Heard h;
    int crossings = 0;
    float last = 0;
    while (h.frames < limit && !Completed()) {
      auto out = Render(kChunk);
      for (int i = 0; i < kChunk; ++i) {
        float s = out[2 * i];
        if (std::fabs(s) > 1e-3f) ++h.audible;
        // `last` carries over between chunks, so a crossing that falls on a chunk boundary is
        // still counted.
        if (last < 0 && s >= 0) ++crossings;
        last = s;
      }
      h.frames += kChunk;
    }
    h.frequency = h.audible ? crossings * static_cast<double>(kRate) / h.audible : 0;
    return h;
  }

  // The RMS of the left channel over `frames` new frames. Measuring it also moves playback
  // forward.
  double Rms(int frames) {
    auto out = Render(frames);
    double sum = 0;
    for (int i = 0; i < frames; ++i) sum += out[2 * i] * out[2 * i];
    return std::sqrt(sum / frames);
  }

  testsupport::TempFolder folder_;
  std::shared_ptr<snd::Output> output_;
  Ref<IGraphBuilder> graph_;
  Ref<IMediaControl> control_;
  Ref<IMediaEvent> event_;
  Ref<IMediaPosition> position_;
  Ref<IBasicAudio> audio_;
};

// Every format the old filters played, made by ffmpeg: half a second of
// 440 Hz, heard whole and then completed.
TEST_F(Music, DecodesWaveOggMp3AndWma) {
  // ffmpeg writes each file under "Data/Music". The graph is then given "DATA\\music\\...", so it
  // must find the file despite the case and the backslashes.
  ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg is missing: tools/install-deps.sh installs it";
  std::filesystem::create_directories("Data/Music");
  struct Case {
    const char* file;
    const char* codec;
    int slack;  // frames the codec may add or take at the ends
  };
  for (Case c : {Case{"tone.wav", "pcm_s16le", 0}, Case{"tone.ogg", "libvorbis", 2048},
                 Case{"tone.mp3", "libmp3lame", 2400}, Case{"tone.wma", "wmav2", 4096}}) {
    std::string command =
        std::string("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5") +
        " -ac 2 -c:a " + c.codec + " Data/Music/" + c.file;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string name = std::string("DATA\\music\\") + c.file;
    ASSERT_EQ(Open(name.c_str()), S_OK) << c.file;
    REFTIME duration = 0;
    ASSERT_EQ(position_->get_Duration(&duration), S_OK);
    EXPECT_NEAR(duration, 0.5, 0.1) << c.file;
    ASSERT_EQ(control_->Run(), S_OK);
    Heard h = PlayToEnd();
    // The generated sine starts at zero, so its first samples fall under the 1e-3 threshold. Lossy
    // codecs may also add or trim up to `slack` frames.
    EXPECT_NEAR(h.audible, kRate / 2, c.slack + 600) << c.file;  // the tone starts at 0
    EXPECT_NEAR(h.frequency, 440, 10) << c.file;
    EXPECT_LE(h.frames, kRate / 2 + c.slack + 2 * kChunk) << c.file;
    OAFilterState state = -1;
    ASSERT_EQ(control_->GetState(1, &state), S_OK);
    // Reaching the end sends EC_COMPLETE but leaves the graph running.
    EXPECT_EQ(state, State_Running);  // running until stopped, as DirectShow's
  }
}

// Volume is in hundredths of a decibel, and -437 gives an amplitude factor of 10^(-437/2000),
// about 0.605. A chunk is discarded before each measurement so that the measured window lies after
// the change. Values outside -10000..0 are refused and leave the stored volume at -437.
TEST_F(Music, VolumeIsInHundredthsOfADecibel) {
  folder_.Write("Data/Music/loop.wav", Wave(Tone(441, kRate, kRate), kRate));
  ASSERT_EQ(Open("Data\\Music\\loop.wav"), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  Render(kChunk);
  double full = Rms(kRate / 10);
  ASSERT_GT(full, 0.05);
  ASSERT_EQ(audio_->put_Volume(-437), S_OK);
  Render(kChunk);
  EXPECT_NEAR(Rms(kRate / 10) / full, std::pow(10.0, -437 / 2000.0), 0.003);
  EXPECT_EQ(audio_->put_Volume(-10001), E_INVALIDARG);
  EXPECT_EQ(audio_->put_Volume(1), E_INVALIDARG);
  LONG volume = 0;
  ASSERT_EQ(audio_->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -437);
}

// A volume set before RenderFile must last through loading the file. -7000 gives 10^(-3.5), about
// 3.16e-4, as the ratio between the quiet and the full measurements.
TEST_F(Music, VolumeSetBeforeTheFileApplies) {
  folder_.Write("Data/Music/loop.wav", Wave(Tone(441, kRate, kRate), kRate));
  IGraphBuilder* g = nullptr;
  ASSERT_EQ(CreateFilterGraph(output_, &g), S_OK);
  Ref<IGraphBuilder> graph(g);
  IBasicAudio* a = nullptr;
  IMediaControl* c = nullptr;
  ASSERT_EQ(g->QueryInterface(&a), S_OK);
  ASSERT_EQ(g->QueryInterface(&c), S_OK);
  Ref<IBasicAudio> audio(a);
  Ref<IMediaControl> control(c);
  ASSERT_EQ(audio->put_Volume(-7000), S_OK);
  ASSERT_EQ(g->RenderFile("Data\\Music\\loop.wav", nullptr), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  Render(kChunk);
  double quiet = Rms(kRate / 10);
  ASSERT_EQ(audio->put_Volume(0), S_OK);
  Render(kChunk);
  EXPECT_NEAR(quiet / Rms(kRate / 10), std::pow(10.0, -7000 / 2000.0), 0.0005);
}

// The music task's loop: on EC_COMPLETE stop, rewind, run again.
TEST_F(Music, EndsOnceAndPlaysAgainAfterRewinding) {
  // kRate / 5 is 8820 frames, or 0.2 s.
  folder_.Write("Data/Music/short.wav", Wave(Tone(441, kRate, kRate / 5), kRate));
  ASSERT_EQ(Open("Data\\Music\\short.wav"), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  Heard first = PlayToEnd();
  EXPECT_NEAR(first.audible, kRate / 5, 200);
  EXPECT_LE(first.frames, kRate / 5 + 2 * kChunk);
  // Rendering past the end gives no second EC_COMPLETE, and the position stays at the 0.2 s end.
  Render(kRate / 5);
  EXPECT_FALSE(Completed());  // one event per end
  REFTIME at = 0;
  ASSERT_EQ(position_->get_CurrentPosition(&at), S_OK);
  EXPECT_NEAR(at, 0.2, 0.001);

  ASSERT_EQ(control_->Stop(), S_OK);
  ASSERT_EQ(position_->put_CurrentPosition(0), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  Heard again = PlayToEnd();
  EXPECT_NEAR(again.audible, kRate / 5, 200);
  EXPECT_NEAR(again.frequency, 441, 10);

  // Running again at the end ends at once.
  ASSERT_EQ(control_->Stop(), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  EXPECT_LE(PlayToEnd().frames, 2 * kChunk);
}

// The file is silent for 0.5 s and then has a tone. The test checks the position after running,
// pausing, seeking, stopping and rewinding.
TEST_F(Music, PositionPauseAndStop) {
  // Half a second of silence, then half a second of tone.
  std::vector<int16_t> samples(kRate / 2, 0);
  auto tone = Tone(441, kRate, kRate / 2);
  samples.insert(samples.end(), tone.begin(), tone.end());
  folder_.Write("Data/Music/halves.wav", Wave(samples, kRate));
  ASSERT_EQ(Open("Data\\Music\\halves.wav"), S_OK);

  ASSERT_EQ(control_->Run(), S_OK);
  EXPECT_LT(Rms(kRate / 4), 1e-4);
  REFTIME at = 0;
  ASSERT_EQ(position_->get_CurrentPosition(&at), S_OK);
  EXPECT_NEAR(at, 0.25, 0.01);

  ASSERT_EQ(control_->Pause(), S_OK);
  OAFilterState state = -1;
  ASSERT_EQ(control_->GetState(1, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  // While paused, rendering does not move the position, which is still 0.25.
  Render(kRate / 4);
  ASSERT_EQ(position_->get_CurrentPosition(&at), S_OK);
  EXPECT_NEAR(at, 0.25, 0.01);

  ASSERT_EQ(position_->put_CurrentPosition(0.5), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  EXPECT_GT(Rms(kChunk), 0.2);  // straight into the tone

  ASSERT_EQ(control_->Stop(), S_OK);
  ASSERT_EQ(control_->GetState(1, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  ASSERT_EQ(position_->get_CurrentPosition(&at), S_OK);
  // One chunk after 0.5 is about 0.5 + 2048/44100, or 0.546. After Stop the output is silent.
  EXPECT_NEAR(at, 0.5 + static_cast<double>(kChunk) / kRate, 0.01);  // Stop keeps the position
  EXPECT_LT(Rms(kChunk), 1e-4);
  ASSERT_EQ(position_->put_CurrentPosition(0), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  EXPECT_LT(Rms(kRate / 4), 1e-4);
  EXPECT_EQ(position_->put_CurrentPosition(-1), E_INVALIDARG);
}

// Each Open makes a fresh graph. A missing file and a folder give VFW_E_NOT_FOUND, and Run on a
// graph with no file gives VFW_E_WRONG_STATE. Text and a wave cut to 30 bytes, shorter than its
// 44-byte header, give VFW_E_UNSUPPORTED_STREAM. A second RenderFile on a graph that already holds
// a file is refused.
TEST_F(Music, FilesThatCannotPlayAreRefused) {
  folder_.Write("Data/Music/notes.txt", "these are not sounds\n");
  folder_.Write("Data/Music/cut.wav", Wave(Tone(441, kRate, 1000), kRate).substr(0, 30));
  EXPECT_EQ(Open("Data\\Music\\none.ogg"), VFW_E_NOT_FOUND);
  EXPECT_EQ(control_->Run(), VFW_E_WRONG_STATE);
  EXPECT_EQ(Open("Data\\Music"), VFW_E_NOT_FOUND);  // a folder
  EXPECT_EQ(Open("Data\\Music\\notes.txt"), VFW_E_UNSUPPORTED_STREAM);
  EXPECT_EQ(Open("Data\\Music\\cut.wav"), VFW_E_UNSUPPORTED_STREAM);

  folder_.Write("Data/Music/ok.wav", Wave(Tone(441, kRate, 1000), kRate));
  ASSERT_EQ(Open("Data\\Music\\ok.wav"), S_OK);
  EXPECT_EQ(graph_->RenderFile("Data\\Music\\ok.wav", nullptr), VFW_E_WRONG_STATE);
}

TEST_F(Music, WithoutADeviceEverythingSucceedsSilently) {
  folder_.Write("Data/Music/ok.wav", Wave(Tone(441, kRate, 1000), kRate));
  // Replaces the loopback output from SetUp, so the graph is built with no output.
  output_ = nullptr;
  ASSERT_EQ(Open("Data\\Music\\ok.wav"), S_OK);
  EXPECT_EQ(audio_->put_Volume(-437), S_OK);
  EXPECT_EQ(control_->Run(), S_OK);
  OAFilterState state = -1;
  ASSERT_EQ(control_->GetState(1, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // No completion can arrive, so waiting 50 ms ends in E_ABORT.
  EXPECT_EQ(event_->GetEvent(&code, &p1, &p2, 50), E_ABORT);
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(position_->put_CurrentPosition(0), S_OK);
}

// On a real (null) device nobody pumps: the graph's own thread feeds the
// voice and reports the end.
TEST(MusicOnADevice, PlaysToTheEndWithoutBeingCalled) {
  testsupport::TempFolder folder;
  // 22050 / 4 frames at 22050 Hz is a quarter of a second.
  folder.Write("Data/Music/short.wav", Wave(Tone(441, 22050, 22050 / 4), 22050));
  auto output = snd::OpenDefaultOutput();
  // The test environment opens OpenAL's null device (ALSOFT_DRIVERS=null).
  ASSERT_NE(output, nullptr) << "no sound device, not even OpenAL's null one";
  IGraphBuilder* g = nullptr;
  ASSERT_EQ(CreateFilterGraph(output, &g), S_OK);
  Ref<IGraphBuilder> graph(g);
  IMediaControl* c = nullptr;
  IMediaEvent* e = nullptr;
  ASSERT_EQ(g->QueryInterface(&c), S_OK);
  ASSERT_EQ(g->QueryInterface(&e), S_OK);
  Ref<IMediaControl> control(c);
  Ref<IMediaEvent> event(e);
  ASSERT_EQ(g->RenderFile("Data\\Music\\short.wav", nullptr), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // Blocks for up to 10 s. Nothing renders here, so the event can only come from the graph's own
  // thread.
  ASSERT_EQ(event->GetEvent(&code, &p1, &p2, 10000), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

}  // namespace
