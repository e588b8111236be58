// Sound buffers on a loopback output: the volume curve and the master
// volume, silent sounds, lost buffers, and the launcher's build.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "engine/sound/NReport.h"
#include "engine/sound/NSound.h"
#include "platform/gfx/DxErr.h"
#include "platform/media/MusicGraph.h"
#include "tests/engine/sound/SoundTestSupport.h"

namespace {

using namespace soundtest;
using namespace snd;

// Adds a real sound device to the base fixture, and a master volume at full for each test, so that
// the sounds made here play into the loopback output.
class Sounds : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    IDirectSound8* device = nullptr;
    // The one-argument create opens the device on the default output, which the base fixture made
    // the loopback; SoundOff's two-argument call with a null first argument gives a silent device
    // instead.
    ASSERT_EQ(DirectSoundCreate8(&device), DS_OK);
    device_ = device;
    // A silent device would leave the tests that read samples back measuring nothing.
    ASSERT_FALSE(device_->IsSilent());
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    SetMasterSoundVolume(1.0f);
  }
  void TearDown() override {
    // The master volume is shared by every sound, so it is set back to zero before the next test.
    // The device is released last, after the base TearDown has collected the sounds made on it.
    SetMasterSoundVolume(0.0f);
    SoundTest::TearDown();
    if (device_) device_->Release();
  }

  // Puts the name under the backslash path Data\Sounds that CNSound opens; SOUND_2D is the default
  // kind.
  CPSmartPtr<CNSound> Make(const std::string& file, DWORD flags = SOUND_2D) {
    return CPSmartPtr<CNSound>(new CNSound(device_, "Data\\Sounds\\" + file, flags));
  }

  // Starts at 1, above every value in the curve's cases, so a GetVolume that wrote nothing fails
  // the comparisons.
  static LONG VolumeOf(CNSound& sound) {
    LONG volume = 1;
    EXPECT_EQ(sound.GetBuffer()->GetVolume(&volume), DS_OK);
    return volume;
  }

  IDirectSound8* device_ = nullptr;
};

// The cases map 1 to 0 and 0 to -7000, and a value above 1 mirrors one below it: 1.5 gives the
// same -437 as 0.5, and 2 the same -7000 as 0. Hundredths of a decibel turn into an amplitude
// ratio of 10^(h/2000), so -437 is about 0.60 of full.
TEST(VolumeCurve, FollowsTheFourthPowerInHundredthsOfADecibel) {
  struct Case {
    float volume;
    LONG hundredths;
  };
  for (Case c : {Case{1, 0}, Case{0.75f, -27}, Case{0.5f, -437}, Case{0.25f, -2214}, Case{0, -7000},
                 Case{1.5f, -437}, Case{2, -7000}}) {
    EXPECT_EQ(VolumeCurve(c.volume), c.hundredths) << c.volume;
  }
  // Below the device's minimum, so that it is refused; never undefined.
  EXPECT_LT(VolumeCurve(-0.1f), DSBVOLUME_MIN);
  EXPECT_LT(VolumeCurve(1e30f), DSBVOLUME_MIN);
  // NaN, like negatives and huge values, still yields a number, and that number is below the
  // minimum.
  EXPECT_LT(VolumeCurve(std::numeric_limits<float>::quiet_NaN()), DSBVOLUME_MIN);
}

TEST_F(Sounds, MasterVolumeReachesEveryLiveSoundAndLaterOnes) {
  folder_.Write("Data/Sounds/a.wav", ToneWave(441, 4410));
  auto a = Make("a.wav");
  auto b = Make("a.wav", SOUND_3D);
  ASSERT_NE(a->GetBuffer(), nullptr);
  ASSERT_NE(b->GetBuffer(), nullptr);
  // The 2D and the 3D sound are both registered.
  EXPECT_EQ(g_SoundList.size(), 2u);
  for (float v : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
    // Each step is read back from both buffers, so the setter writes the curve's value into every
    // live sound rather than only storing it.
    SetMasterSoundVolume(v);
    EXPECT_EQ(GetMasterSoundVolume(), v);
    EXPECT_EQ(VolumeOf(*a), VolumeCurve(v)) << v;
    EXPECT_EQ(VolumeOf(*b), VolumeCurve(v)) << v;
  }
  SetMasterSoundVolume(0.5f);
  // Made while the master volume is 0.5, this sound starts at the curve's -437 without another
  // call.
  auto later = Make("a.wav");
  EXPECT_EQ(VolumeOf(*later), -437);

  // A value the device refuses leaves the sounds as they were.
  SetMasterSoundVolume(-1.0f);
  // VolumeCurve(-1) lies below DSBVOLUME_MIN, so the device refuses it.
  EXPECT_EQ(VolumeOf(*a), -437);

  a = nullptr;
  CollectGarbage();
  // The list held a, b and later; dropping a and collecting removes it, which leaves 2.
  EXPECT_EQ(g_SoundList.size(), 2u);
}

TEST_F(Sounds, MasterVolumeIsHeard) {
  folder_.Write("Data/Sounds/a.wav", ToneWave(441, kRate));
  auto sound = Make("a.wav");
  // Looping keeps the one-second tone sounding through every measurement below.
  ASSERT_EQ(sound->Play(0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_TRUE(sound->IsPlaying());
  const double full = output_.Measure(4410).left;
  ASSERT_GT(full, 0.1);
  // Measure first renders 2048 settling frames, so the ratio shows the new gain; 10^(-437/2000) is
  // about 0.60.
  SetMasterSoundVolume(0.5f);
  EXPECT_NEAR(output_.Measure(4410).left / full, std::pow(10.0, -437 / 2000.0), 0.01);
  // A 2D sound sits in the middle.
  Channels c = output_.Measure(4410);
  EXPECT_NEAR(c.left, c.right, 1e-4);
}

TEST_F(Sounds, PlaysTheFileOnceAndStops) {
  folder_.Write("Data/Sounds/a.wav", ToneWave(441, 4410));
  auto sound = Make("a.wav");
  // 4410 mono 16-bit frames make 8820 bytes.
  EXPECT_EQ(sound->GetDataSize(), 8820u);
  // All bits are set before any Play.
  EXPECT_EQ(sound->m_dwLatestStartFrame, 0xFFFFFFFFu);
  ASSERT_EQ(sound->Play(0, 0), DS_OK);
  // Without DSBPLAY_LOOPING, the 4410-frame tone plays once inside the half second rendered, and
  // afterwards the buffer reports that it is not playing.
  EXPECT_NEAR(output_.Audible(kRate / 2), 4410, 150);  // a few samples near 0 count as silent
  EXPECT_FALSE(sound->IsPlaying());

  // Stop keeps the position, Rewind starts it again.
  ASSERT_EQ(sound->Rewind(), DS_OK);
  ASSERT_EQ(sound->Play(0, 0), DS_OK);
  output_.Render(2205);
  // Stopping after 2205 of the 4410 frames keeps the position, so the Play below sounds only the
  // remaining 2205.
  ASSERT_EQ(sound->Stop(), DS_OK);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(output_.Audible(4410), 0);
  ASSERT_EQ(sound->Play(0, 0), DS_OK);
  EXPECT_NEAR(output_.Audible(kRate / 2), 2205, 100);
}

TEST_F(Sounds, FilesThatCannotPlayMakeSilentSoundsOutsideTheList) {
  folder_.Write("Data/Sounds/empty.wav", PcmWave(""));
  folder_.Write("Data/Sounds/broken.wav", "RIFF\x04\0\0\0WAVE");
  std::string fmt;
  // Put16 writes tag 3, and substr(2) drops the PCM tag from the 16-byte format, which leaves one
  // channel of 32-bit samples at 22050.
  Put16(fmt, 3);  // floating-point samples: no buffer takes them
  fmt += PcmFormat(1, 22050, 32).substr(2);
  folder_.Write("Data/Sounds/float.wav",
                Riff("WAVE", Chunk("fmt ", fmt) + Chunk("data", std::string(64, 'x'))));
  // An empty data chunk, a RIFF head with no chunks, an unusable sample format and an absent file
  // all take the same path.
  for (const char* file : {"empty.wav", "broken.wav", "float.wav", "missing.wav"}) {
    testing::internal::CaptureStderr();
    auto sound = Make(file, SOUND_3D);
    const std::string log = testing::internal::GetCapturedStderr();
    // Each failure logs the file's full backslash path.
    EXPECT_NE(log.find(std::string("Data\\Sounds\\") + file), std::string::npos) << log;
    EXPECT_EQ(sound->GetBuffer(), nullptr) << file;
    EXPECT_EQ(sound->Get3DBuffer(), nullptr) << file;
    EXPECT_FALSE(sound->IsValid()) << file;
    EXPECT_FALSE(sound->IsPlaying()) << file;
    // On a sound without a buffer, Play, Stop and Rewind return S_OK and change nothing.
    EXPECT_EQ(sound->Play(0, 0), S_OK) << file;
    EXPECT_EQ(sound->Stop(), S_OK) << file;
    EXPECT_EQ(sound->Rewind(), S_OK) << file;
    EXPECT_FALSE(sound->IsPlaying()) << file;
    // A sound that never got a buffer is not added to g_SoundList, so the master volume below
    // reaches nothing.
    EXPECT_TRUE(g_SoundList.empty()) << file;
  }
  SetMasterSoundVolume(0.5f);  // nothing to reach
}

TEST_F(Sounds, ALostBufferIsRestoredRefilledAndStartsFromTheBeginning) {
  // Half a second of silence, then tone: a play from the start is silent first.
  folder_.Write("Data/Sounds/a.wav", PcmWave(std::string(kRate, '\0') + Tone(441, kRate / 2)));
  auto sound = Make("a.wav");
  ASSERT_EQ(sound->Play(0, 0), DS_OK);
  output_.Render(kRate * 3 / 4);  // into the tone
  EXPECT_GT(output_.Measure(1024).left, 0.1);

  // After the loss the buffer stops, and the output stays silent until a Play.
  SimulateDeviceLoss(output_.Get());
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(output_.Audible(1024), 0);

  // Play restores the buffer and refills it from the start of the file, so the half second of
  // silence plays again before the tone.
  ASSERT_EQ(sound->Play(0, 0), DS_OK);
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_EQ(output_.Audible(kRate / 4), 0);  // the silent start again
  // These frames, added to the kRate/4 already rendered, pass the half-second mark; Measure's 2048
  // settling frames then land in the tone.
  output_.Render(kRate / 4 + 1024);
  EXPECT_GT(output_.Measure(1024).left, 0.1);  // and the tone, refilled from the file
}

TEST_F(Sounds, ThreeDimensionalSoundsUseTheAlgorithmOfTheBitRate) {
  folder_.Write("Data/Sounds/a.wav", ToneWave(441, 441));
  for (int bitrate : {8, 16}) {
    // cfg::bitrate is read when the sound is built: 16 asks for full HRTF and 8 for the light one.
    cfg::bitrate = bitrate;
    auto sound = Make("a.wav", SOUND_3D);
    ASSERT_NE(sound->Get3DBuffer(), nullptr);
    DS3DALG algorithm = DS3DALG_DEFAULT;
    ASSERT_EQ(sound->GetBuffer()->Get3DAlgorithm(&algorithm), DS_OK);
    EXPECT_EQ(algorithm, bitrate == 16 ? DS3DALG_HRTF_FULL : DS3DALG_HRTF_LIGHT);
    // A 3D sound starts with a fully sized parameter block in normal mode.
    EXPECT_EQ(sound->Get3DParameters().dwSize, DS3DBUFFER_SIZE);
    EXPECT_EQ(sound->Get3DParameters().dwMode, DS3DMODE_NORMAL);
    DSBCAPS caps;
    ASSERT_EQ(sound->GetBuffer()->GetCaps(&caps), DS_OK);
    // The 3D buffer's caps differ from the flat one's below by 0x10 in these bits (0x90 against
    // 0x80).
    EXPECT_EQ(caps.dwFlags & 0xF0, 0x90u);

    auto flat = Make("a.wav");
    EXPECT_EQ(flat->Get3DBuffer(), nullptr);
    ASSERT_EQ(flat->GetBuffer()->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFlags & 0xF0, 0x80u);
  }
}

// The sound code's failure report names the code from the one table of
// result codes, with the source file's name alone.
TEST(SoundReport, NamesTheCodeFromTheSharedTable) {
  // Three codes from the table and one that no table holds; the last expectation shows that this
  // one is named "Unknown".
  for (HRESULT code : {DSERR_BUFFERLOST, media::VFW_E_NOT_FOUND, CO_E_NOTINITIALIZED, static_cast<HRESULT>(0x80001234u)}) {
    testing::internal::CaptureStderr();
    // The report is given a full path and must print the same text that FormatDxError builds from
    // the bare name NMusic.cpp.
    ReportSoundError("/src/Sound/NMusic.cpp", 7, code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), gfx::FormatDxError("NMusic.cpp", 7, code));
  }
  EXPECT_STREQ(gfx::DXGetErrorString9(static_cast<HRESULT>(0x80001234u)), "Unknown");
}

TEST_F(Sounds, TheGameBuildHasNoFrequencyControl) {
  folder_.Write("Data/Sounds/a.wav", ToneWave(441, 441, 22050));
  auto sound = Make("a.wav");
  EXPECT_EQ(sound->GetDescription(), "CNSound");
  // The game build has the plain description and size 100; the launcher build below has a
  // description tagged with the path, and 112.
  EXPECT_EQ(sound->GetSize(), 100);
  testing::internal::CaptureStderr();
  // The game build has no frequency control, so the call fails with DSERR_CONTROLUNAVAIL and logs
  // a DXError line that names NSound.cpp.
  EXPECT_EQ(sound->SetFrequencyFactor(1.5f), DSERR_CONTROLUNAVAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DXError if NSound.cpp on line"), std::string::npos);
}

TEST_F(Sounds, TheLauncherBuildControlsFrequencyAndItsOwnVolume) {
  // The base TearDown sets the program back to the game.
  SetProgram(EProgram::Launcher);
  folder_.Write("Data/Sounds/engine.wav", ToneWave(441, 22050, 22050));
  auto sound = Make("engine.wav");
  ASSERT_TRUE(sound->IsValid());
  EXPECT_EQ(sound->GetDescription(), "CNSound_Data\\Sounds\\engine.wav");
  EXPECT_EQ(sound->GetSize(), 112);
  // The base frequency is the file's rate of 22050.
  EXPECT_EQ(sound->GetBaseFrequency(), 22050u);
  DSBCAPS caps;
  ASSERT_EQ(sound->GetBuffer()->GetCaps(&caps), DS_OK);
  // With frequency control these bits read 0xA0, and for the 3D launcher sound below 0xB0.
  EXPECT_EQ(caps.dwFlags & 0xF0, 0xA0u);

  // The factor multiplies the base frequency: 22050 * 1.5 = 33075.
  ASSERT_EQ(sound->SetFrequencyFactor(1.5f), DS_OK);
  DWORD frequency = 0;
  ASSERT_EQ(sound->GetBuffer()->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 33075u);
  testing::internal::CaptureStderr();
  // Negative and infinite factors are refused; their log lines are captured and thrown away.
  EXPECT_NE(sound->SetFrequencyFactor(-1.0f), DS_OK);
  EXPECT_NE(sound->SetFrequencyFactor(std::numeric_limits<float>::infinity()), DS_OK);
  testing::internal::GetCapturedStderr();
  // Play sets the frequency back to the base 22050, which undoes the factor of 1.5.
  ASSERT_EQ(sound->Play(0, 0), DS_OK);
  ASSERT_EQ(sound->GetBuffer()->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u);

  // The sound's own volume goes through the same curve, so 0.25 gives -2214; a later master change
  // overrides it with -437.
  ASSERT_EQ(sound->SetVolume(0.25f), DS_OK);
  EXPECT_EQ(VolumeOf(*sound), -2214);
  SetMasterSoundVolume(0.5f);
  EXPECT_EQ(VolumeOf(*sound), -437);

  auto flat3d = Make("engine.wav", SOUND_3D);
  ASSERT_EQ(flat3d->GetBuffer()->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwFlags & 0xF0, 0xB0u);
}

// A buffer that the system never gives back.
class LostBuffer : public IDirectSoundBuffer {
 public:
  // The count starts at 1 for the creator, and the object deletes itself on the last Release;
  // because the destructor is private, Release is the only way to free it.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(IDirectSound3DBuffer** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT QueryInterface(IDirectSound3DListener** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetCaps(DSBCAPS*) override { return DS_OK; }
  HRESULT Get3DAlgorithm(DS3DALG*) override { return DS_OK; }
  HRESULT GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return DS_OK; }
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
  // The status always reports the buffer as lost and Restore always fails, so the sound can never
  // recover.
  HRESULT GetStatus(DWORD* status) override {
    *status = DSBSTATUS_BUFFERLOST;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_BUFFERLOST; }
  HRESULT SetCurrentPosition(DWORD) override { return DS_OK; }
  // Lock and Play fail as lost buffers.
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_BUFFERLOST; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Play(DWORD, DWORD, DWORD) override { return DSERR_BUFFERLOST; }
  HRESULT Stop() override { return DS_OK; }
  HRESULT Restore() override {
    // Counts every attempt, so the test can check that they are bounded.
    ++restores;
    return DSERR_BUFFERLOST;
  }
  HRESULT GetVolume(LONG*) override { return DS_OK; }
  HRESULT SetVolume(LONG) override { return DS_OK; }
  HRESULT GetFrequency(DWORD*) override { return DS_OK; }
  HRESULT SetFrequency(DWORD) override { return DS_OK; }

  ULONG refs = 1;
  int restores = 0;

 private:
  ~LostBuffer() override = default;
};

class LostDevice : public IDirectSound8 {
 public:
  // The device lives on the test's stack, so reference counts are ignored.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetCooperativeLevel(void*, DWORD) override { return DS_OK; }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC*, IDirectSoundBuffer** buffer, void*) override {
    // Only the last buffer made is kept; the test builds a single sound.
    made = new LostBuffer;
    *buffer = made;
    return DS_OK;
  }
  bool IsSilent() const override { return false; }

  LostBuffer* made = nullptr;
};

TEST_F(Sounds, RestoringIsBoundedAndAFailureLeavesTheSoundSilent) {
  folder_.Write("Data/Sounds/a.wav", ToneWave(441, 441));
  LostDevice device;
  testing::internal::CaptureStderr();
  CPSmartPtr<CNSound> sound(new CNSound(&device, "Data\\Sounds\\a.wav", SOUND_2D));
  ASSERT_NE(device.made, nullptr);
  const int afterCreate = device.made->restores;
  // Building the sound already calls Restore at least once.
  EXPECT_GT(afterCreate, 0);
  const auto start = std::chrono::steady_clock::now();
  // Play gives up with DSERR_BUFFERLOST after exactly five more Restore calls, well within two
  // seconds, instead of retrying without end.
  EXPECT_EQ(sound->Play(0, 0), DSERR_BUFFERLOST);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(device.made->restores - afterCreate, 5);
  EXPECT_FALSE(sound->IsPlaying());
  const std::string log = testing::internal::GetCapturedStderr();
  // Giving up is logged.
  EXPECT_NE(log.find("could not be restored"), std::string::npos) << log;
}

TEST(SoundOff, ASilentDeviceMakesSoundsThatPlayUnheard) {
  // This test uses no fixture: it has only a folder, with neither the loopback output nor the
  // device from Sounds.
  testsupport::TempFolder folder;
  folder.Write("Data/Sounds/a.wav", ToneWave(441, 441));
  IDirectSound8* device = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device), DS_OK);
  ASSERT_TRUE(device->IsSilent());
  {
    CPSmartPtr<CNSound> sound(new CNSound(device, "Data\\Sounds\\a.wav", SOUND_3D));
    // A silent device still yields a valid sound: Play, Stop and volume changes succeed, and the
    // sound reports that it is playing.
    ASSERT_TRUE(sound->IsValid());
    EXPECT_EQ(sound->Play(0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_TRUE(sound->IsPlaying());
    SetMasterSoundVolume(0.5f);
    EXPECT_EQ(sound->Stop(), DS_OK);
    SetMasterSoundVolume(0.0f);
  }
  // The inner scope released the sound first, so collecting here empties g_SoundList before the
  // device is released.
  CollectGarbage();
  device->Release();
  EXPECT_TRUE(g_SoundList.empty());
}

}  // namespace
