// The audio system on a loopback output: Init, the named sounds of
// "Sounds.dat", sound and listener placement heard left, right and far, the
// volumes, and a machine without any sound device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/sound/NAudio.h"
#include "engine/sound/PMusic.h"
#include "platform/win/Files.h"
#include "tests/engine/sound/SoundTestSupport.h"

namespace {

using namespace soundtest;
using namespace snd;

// Each test gets its own CNAudio. TearDown mutes and destroys it before the base teardown runs.
class Audio : public SoundTest {
 protected:
  void TearDown() override {
    // The master volume is global; setting it to 0 keeps the next test silent until it raises it.
    SetMasterSoundVolume(0.0f);
    owned_.reset();
    SoundTest::TearDown();
  }

  // Init with a sound list and a tone of one second in "tone.wav".
  void Init(const std::string& soundList) {
    folder_.Write("Data/Sounds/tone.wav", ToneWave(441, kRate));
    folder_.Write("Data/Sounds/Sounds.dat", soundList);
    ASSERT_EQ(audio_.Init(nullptr), DS_OK);
  }

  // The start-up's listener: at the origin, facing -y with +z up.
  void PlaceListenerAsTheGameDoes() {
    audio_.SetListenerPosition({0, 0, 0}, {0, 0, 0});
    ASSERT_EQ(audio_.SetListenerOrientation({0, 0, 1}, {0, -1, 0}), DS_OK);
  }

  // owned_ is declared before audio_, so it is built first and the reference binds to a live
  // object. audio_ must not be used once TearDown has reset owned_.
  std::unique_ptr<CNAudio> owned_ = std::make_unique<CNAudio>();
  CNAudio& audio_ = *owned_;
};

TEST_F(Audio, TheSingletonIsReachable) {
  EXPECT_EQ(g_pAudio, &audio_);
  EXPECT_EQ(GetAudio(), &audio_);
  EXPECT_EQ(audio_.GetDevice(), nullptr);
  EXPECT_EQ(audio_.GetSoundBank(), nullptr);
  {
    // A second CNAudio takes over g_pAudio. When it is destroyed, the pointer becomes null instead
    // of returning to audio_.
    CNAudio other;
    EXPECT_EQ(g_pAudio, &other);
  }
  EXPECT_EQ(g_pAudio, nullptr);
}

TEST_F(Audio, SoundsDatNamesSoundsWithTheirModes) {
  folder_.Write("Data/Sounds/other.wav", ToneWave(882, 4410));
  // Each line is a name and a file with an optional mode. The "//" line is skipped, spaces around
  // fields are trimmed, the mode ignores case, a quoted name may hold a semicolon, and a repeated
  // name keeps its last line. Seven entries therefore give six sounds.
  Init(
      "// the game's sounds\n"
      "shot;tone.wav\n"
      "boom;tone.wav;3D\n"
      "hum; tone.wav ; 3d\n"
      "flat;tone.wav;2d\n"
      "\"a;b\";other.wav\n"
      "twice;tone.wav\n"
      "twice;other.wav;3d\n");
  ASSERT_NE(audio_.GetDevice(), nullptr);
  ASSERT_NE(audio_.GetSoundBank(), nullptr);
  EXPECT_EQ(g_pSoundBank, audio_.GetSoundBank());
  EXPECT_EQ(audio_.GetSounds().Size(), 6u);

  struct Case {
    const char* name;
    const char* file;
    bool is3d;
  };
  for (Case c :
       {Case{"shot", "tone.wav", false}, Case{"boom", "tone.wav", true}, Case{"hum", "tone.wav", true},
        Case{"flat", "tone.wav", false}, Case{"a;b", "other.wav", false}, Case{"twice", "other.wav", true}}) {
    CPSmartPtr<CNSound> sound = audio_.GetSound(c.name);
    ASSERT_TRUE(sound) << c.name;
    ASSERT_TRUE(sound->IsValid()) << c.name;
    EXPECT_EQ(sound->GetName(), std::string("Data\\Sounds\\") + c.file) << c.name;
    EXPECT_EQ(sound->Get3DBuffer() != nullptr, c.is3d) << c.name;
    if (c.is3d) {
      DS3DBUFFER p;
      ASSERT_EQ(sound->Get3DBuffer()->GetAllParameters(&p), DS_OK);
      // Sounds listed as 3D get minimum 10 and maximum 20, both in the buffer and in the sound's
      // own copy of the parameters.
      EXPECT_EQ(p.flMinDistance, 10.0f) << c.name;
      EXPECT_EQ(p.flMaxDistance, 20.0f) << c.name;
      EXPECT_EQ(sound->Get3DParameters().flMinDistance, 10.0f) << c.name;
    }
  }
  // Names are exact.
  EXPECT_FALSE(audio_.GetSound("Shot"));
}

TEST_F(Audio, UnlistedNamesYieldNothingAndAreEntered) {
  Init("shot;tone.wav\n");
  // Each unknown lookup yields nothing but enters the name once. After two lookups, the list holds
  // shot and nothing: two entries.
  EXPECT_FALSE(audio_.GetSound("nothing"));
  EXPECT_FALSE(audio_.GetSound("nothing"));
  EXPECT_EQ(audio_.GetSounds().Size(), 2u);
  ASSERT_NE(audio_.GetSounds().Find("nothing"), nullptr);
}

TEST_F(Audio, BadLinesGiveSilentSoundsWithALogLine) {
  testing::internal::CaptureStderr();
  // A missing file and a line without a file both still make named sounds, and each is reported on
  // stderr.
  Init(
      "missing;nowhere.wav;3d\n"
      "lonely\n"
      "good;tone.wav\n");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Data\\Sounds\\nowhere.wav"), std::string::npos) << log;
  EXPECT_NE(log.find("\"lonely\" of \"Data\\Sounds\\Sounds.dat\" names no file"), std::string::npos) << log;
  for (const char* name : {"missing", "lonely"}) {
    CPSmartPtr<CNSound> sound = audio_.GetSound(name);
    ASSERT_TRUE(sound) << name;
    EXPECT_EQ(sound->GetBuffer(), nullptr) << name;
    // A silent sound returns S_OK from Play yet never plays, so callers need no check.
    EXPECT_EQ(sound->Play(0, 0), S_OK) << name;
    EXPECT_FALSE(sound->IsPlaying()) << name;
  }
  EXPECT_TRUE(audio_.GetSound("good")->IsValid());
}

TEST_F(Audio, WithoutSoundsDatThereAreNoNamedSounds) {
  testing::internal::CaptureStderr();
  // No Sounds.dat was written: Init still succeeds and still makes the listener.
  ASSERT_EQ(audio_.Init(nullptr), DS_OK);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("\"Data\\Sounds\\Sounds.dat\" cannot be read"), std::string::npos) << log;
  EXPECT_FALSE(audio_.GetSound("shot"));
  EXPECT_NE(audio_.GetListener(), nullptr);
}

TEST_F(Audio, InitAppliesTheConfiguredVolumesAndPrimaryFormat) {
  // Set before Init. With one channel at 16 bits, the block align is 1 × 16 / 8 = 2 and the byte
  // rate is 11025 × 2 = 22050.
  cfg::channels = 1;
  cfg::frequency = 11025;
  cfg::bitrate = 16;
  cfg::soundVolume = 0.25f;
  cfg::musicVolume = 0.75f;
  // Music that exists before Init still receives the configured music volume.
  CPSmartPtr<CPMusic> music(new CPMusic);
  Init("boom;tone.wav;3d\n");
  EXPECT_EQ(GetMasterSoundVolume(), 0.25f);
  EXPECT_EQ(music->GetVolume(), 0.75f);

  CPSmartPtr<CNSound> boom = audio_.GetSound("boom");
  LONG volume = 0;
  ASSERT_EQ(boom->GetBuffer()->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -2214);
  DS3DALG algorithm = DS3DALG_DEFAULT;
  ASSERT_EQ(boom->GetBuffer()->Get3DAlgorithm(&algorithm), DS_OK);
  EXPECT_EQ(algorithm, DS3DALG_HRTF_FULL);

  DSBUFFERDESC desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(audio_.GetDevice()->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  WAVEFORMATEX format;
  ASSERT_EQ(primary->GetFormat(&format, sizeof(format), nullptr), DS_OK);
  primary->Release();
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 1);
  EXPECT_EQ(format.nSamplesPerSec, 11025u);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.nBlockAlign, 2);
  EXPECT_EQ(format.nAvgBytesPerSec, 22050u);

  const DS3DLISTENER& l = audio_.GetListenerParameters();
  EXPECT_EQ(l.dwSize, DS3DLISTENER_SIZE);
  EXPECT_EQ(l.flDistanceFactor, 1.0f);
  EXPECT_EQ(l.flRolloffFactor, 1.0f);
  EXPECT_EQ(l.flDopplerFactor, 1.0f);
}

TEST_F(Audio, ARefusedPrimaryFormatEndsInitWithItsFailure) {
  // Seven channels is refused as a primary format. Init logs and returns that failure before the
  // listener or the named sounds exist.
  cfg::channels = 7;
  folder_.Write("Data/Sounds/Sounds.dat", "shot;tone.wav\n");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(FAILED(audio_.Init(nullptr)));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("DXError if NAudio.cpp on line"), std::string::npos) << log;
  EXPECT_EQ(audio_.GetListener(), nullptr);
  EXPECT_FALSE(audio_.GetSound("shot"));
  // The bank was made before: sounds by file still come.
  folder_.Write("Data/Sounds/tone.wav", ToneWave(441, 441));
  // This test skipped the Init helper that writes the tone, so it is written here before loading
  // by file.
  EXPECT_TRUE(audio_.LoadSound("tone.wav", SOUND_2D, false));
  // Listener calls without a listener do nothing.
  audio_.SetListenerPosition({1, 2, 3}, {0, 0, 0});
  // With no listener, the position call is ignored and the orientation call returns S_OK.
  EXPECT_EQ(audio_.SetListenerOrientation({0, 0, 1}, {0, -1, 0}), S_OK);
}

TEST_F(Audio, ListenerOrientationTakesTopThenFront) {
  Init("");
  // Position, then velocity. The orientation takes top before front, so (0, 0, 1) lands in
  // vOrientTop and (0, -1, 0) in vOrientFront.
  audio_.SetListenerPosition({1, 2, 3}, {4, 5, 6});
  ASSERT_EQ(audio_.SetListenerOrientation({0, 0, 1}, {0, -1, 0}), DS_OK);
  DS3DLISTENER l;
  ASSERT_EQ(audio_.GetListener()->GetAllParameters(&l), DS_OK);
  EXPECT_EQ(l.vPosition.x, 1.0f);
  EXPECT_EQ(l.vPosition.z, 3.0f);
  EXPECT_EQ(l.vVelocity.y, 5.0f);
  EXPECT_EQ(l.vOrientTop.z, 1.0f);
  EXPECT_EQ(l.vOrientFront.y, -1.0f);
}

TEST_F(Audio, SoundsArePlacedLeftRightAndFarAsTheListenerHearsThem) {
  Init("boom;tone.wav;3d\n");
  SetMasterSoundVolume(1.0f);
  PlaceListenerAsTheGameDoes();
  CPSmartPtr<CNSound> boom = audio_.GetSound("boom");
  ASSERT_EQ(boom->Play(0, DSBPLAY_LOOPING), DS_OK);

  // Moves the looping sound and renders 1024 frames before measuring 4410, so the measured part
  // follows the new placement.
  auto heardAt = [&](D3DVECTOR at) {
    audio_.SetSoundPosition(boom, at, {0, 0, 0});
    output_.Render(1024);
    return output_.Measure(4410);
  };
  // +x is on the right of a listener facing -y with +z up.
  Channels right = heardAt({5, 0, 0});
  EXPECT_GT(right.right, 3 * right.left);
  Channels left = heardAt({-5, 0, 0});
  EXPECT_GT(left.left, 3 * left.right);
  // Left and right placement mirror each other within 0.01.
  EXPECT_NEAR(left.left, right.right, 0.01);

  // Full within the minimum distance 10, half at the maximum 20 and beyond.
  const double near = heardAt({0, -5, 0}).Both();
  ASSERT_GT(near, 0.1);
  EXPECT_NEAR(heardAt({0, -10, 0}).Both() / near, 1.0, 0.01);
  EXPECT_NEAR(heardAt({0, -15, 0}).Both() / near, 10.0 / 15, 0.01);
  EXPECT_NEAR(heardAt({0, -20, 0}).Both() / near, 0.5, 0.01);
  EXPECT_NEAR(heardAt({0, -80, 0}).Both() / near, 0.5, 0.01);

  // The listener moving with the camera moves what is near.
  audio_.SetListenerPosition({0, -80, 0}, {0, 0, 0});
  EXPECT_NEAR(output_.Measure(4410).Both() / near, 1.0, 0.01);

  audio_.SetSoundDistances(boom, 1, 1000);
  EXPECT_EQ(boom->Get3DParameters().flMaxDistance, 1000.0f);
  // Changing the distances keeps the position set earlier.
  EXPECT_EQ(boom->Get3DParameters().vPosition.y, -80.0f);
}

TEST_F(Audio, TwoDimensionalAndEmptySoundsAreNotPlaced) {
  Init("flat;tone.wav\n");
  CPSmartPtr<CNSound> flat = audio_.GetSound("flat");
  const DS3DBUFFER before = flat->Get3DParameters();
  // A 2D sound ignores placement and distances, so both calls leave its parameters unchanged. A
  // null sound is accepted by both calls.
  audio_.SetSoundPosition(flat, {100, 0, 0}, {1, 1, 1});
  audio_.SetSoundDistances(flat, 3, 4);
  EXPECT_EQ(flat->Get3DParameters().vPosition.x, before.vPosition.x);
  EXPECT_EQ(flat->Get3DParameters().flMinDistance, before.flMinDistance);
  audio_.SetSoundPosition(nullptr, {1, 0, 0}, {0, 0, 0});
  audio_.SetSoundDistances(nullptr, 1, 2);

  SetMasterSoundVolume(1.0f);
  ASSERT_EQ(flat->Play(0, DSBPLAY_LOOPING), DS_OK);
  Channels c = output_.Measure(4410);
  // An unplaced sound plays at equal level in both channels.
  EXPECT_NEAR(c.left, c.right, 1e-4);
}

TEST_F(Audio, TheBankMakesIndependentSoundsOfOneFile) {
  Init("");
  SetMasterSoundVolume(1.0f);
  // Each LoadSound makes a new sound with its own buffer, even for the same file, and these loads
  // leave the bank's entry list empty.
  CPSmartPtr<CNSound> one = audio_.LoadSound("tone.wav", SOUND_2D, false);
  CPSmartPtr<CNSound> two = audio_.LoadSound("tone.wav", SOUND_2D, false);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.Get(), two.Get());
  EXPECT_NE(one->GetBuffer(), two->GetBuffer());
  EXPECT_TRUE(audio_.GetSoundBank()->GetEntries().empty());

  ASSERT_EQ(one->Play(0, DSBPLAY_LOOPING), DS_OK);
  const double alone = output_.Measure(4410).left;
  // Stopping and rewinding puts one back at the start with two, so the two equal waveforms play in
  // step.
  ASSERT_EQ(one->Stop(), DS_OK);
  ASSERT_EQ(one->Rewind(), DS_OK);
  ASSERT_EQ(one->Play(0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(two->Play(0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_TRUE(one->IsPlaying());
  EXPECT_TRUE(two->IsPlaying());
  EXPECT_NEAR(output_.Measure(4410).left / alone, 2.0, 0.05);  // in step, the two add up

  // Here a missing file still yields a sound, though not a valid one; the launcher test below
  // expects nothing instead.
  CPSmartPtr<CNSound> missing = audio_.LoadSound("nowhere.wav", SOUND_2D, true);
  EXPECT_TRUE(missing);  // the game gets a silent sound
  EXPECT_FALSE(missing->IsValid());
  audio_.GetSoundBank()->ReleaseAll();
}

TEST_F(Audio, VolumeSettersStoreTheSettingAndApplyIt) {
  Init("shot;tone.wav\n");
  CPSmartPtr<CPMusic> music(new CPMusic);
  audio_.SetSoundVolume(0.5f);
  EXPECT_EQ(cfg::soundVolume, 0.5f);
  LONG volume = 0;
  ASSERT_EQ(audio_.GetSound("shot")->GetBuffer()->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -437);
  audio_.SetMusicVolume(0.25f);
  EXPECT_EQ(cfg::musicVolume, 0.25f);
  EXPECT_EQ(music->GetVolume(), 0.25f);
  // With the music dropped and collected, no music task remains; the setter must still store the
  // value.
  music = nullptr;
  CollectGarbage();
  audio_.SetMusicVolume(0.5f);  // without a music task
  EXPECT_EQ(cfg::musicVolume, 0.5f);
}

TEST_F(Audio, TeardownEmptiesTheNamedSoundsAndShutsDown) {
  Init("shot;tone.wav\nboom;tone.wav;3d\n");
  // Each named sound appears in g_SoundList. The list empties only after the bank releases its
  // sounds, the named list is cleared and garbage is collected.
  EXPECT_EQ(g_SoundList.size(), 2u);
  audio_.GetSoundBank()->ReleaseAll();
  audio_.GetSounds().Clear();
  CollectGarbage();
  EXPECT_TRUE(g_SoundList.empty());
  // After Shutdown, the device and bank are gone, so LoadSound returns nothing even when asked for
  // a silent sound.
  audio_.Shutdown();
  EXPECT_EQ(audio_.GetDevice(), nullptr);
  EXPECT_EQ(g_pSoundBank, nullptr);
  EXPECT_FALSE(audio_.LoadSound("tone.wav", SOUND_2D, true));
}

TEST_F(Audio, TheLauncherHasNoDeviceAndItsBankRefusesSilentSounds) {
  SetProgram(EProgram::Launcher);
  // The launcher never calls Init: no device, no bank, no sounds.
  EXPECT_FALSE(audio_.LoadSound("tone.wav", SOUND_2D, true));
  EXPECT_FALSE(audio_.GetSound("shot"));

  // Its bank, where one exists, gives 3D sounds the distances 1 and 1000
  // and nothing for a file that cannot play.
  Init("");
  // In the launcher, a 3D sound from the bank gets distances 1 and 1000 instead of 10 and 20.
  CPSmartPtr<CNSound> boom = audio_.LoadSound("tone.wav", SOUND_3D, true);
  ASSERT_TRUE(boom);
  EXPECT_EQ(boom->Get3DParameters().flMinDistance, 1.0f);
  EXPECT_EQ(boom->Get3DParameters().flMaxDistance, 1000.0f);
  // stderr is captured only to keep the failed load's log out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(audio_.LoadSound("nowhere.wav", SOUND_2D, true));
  testing::internal::GetCapturedStderr();
}

// A machine without any sound device: the program is run again with an
// OpenAL that has no driver to open, and the game's sound code runs
// silently to the end.
TEST(NoSoundDevice, TheGameRunsSilently) {
  // The threadsafe style runs the child in a fresh run of the test binary rather than in a fork of
  // this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The variable is saved first so it can be restored after the child has run.
  const char* previous = std::getenv("ALSOFT_DRIVERS");
  const std::string saved = previous ? previous : "";
  // OpenAL Soft picks its backends from ALSOFT_DRIVERS. Naming one that does not exist leaves no
  // device for it to open.
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
  // The child exits 0 only if every check held, and its stderr must contain the "no sound device
  // could be opened" line.
  EXPECT_EXIT(
      {
        testsupport::TempFolder folder;
        folder.Write("Data/Sounds/tone.wav", ToneWave(441, 4410));
        folder.Write("Data/Sounds/Sounds.dat", "shot;tone.wav\nboom;tone.wav;3d\n");
        folder.Write("Data/Music/song.wav", ToneWave(441, 4410));
        CPSmartPtr<CPMusic> music(new CPMusic);
        CNAudio audio;
        const bool ok = SUCCEEDED(audio.Init(nullptr)) && audio.GetDevice()->IsSilent();
        CPSmartPtr<CNSound> shot = audio.GetSound("shot");
        CPSmartPtr<CNSound> boom = audio.GetSound("boom");
        const bool sounds = shot && shot->IsValid() && boom && boom->Get3DBuffer() != nullptr;
        audio.SetSoundPosition(boom, {1, 0, 0}, {0, 0, 0});
        const bool played = shot->Play(0, 0) == S_OK && boom->Play(0, DSBPLAY_LOOPING) == S_OK;
        audio.SetSoundVolume(0.5f);
        const bool music_ok = music->Play("song.wav", true) == S_OK;
        for (int i = 0; i < 10; ++i) music->Update();
        audio.GetSounds().Clear();
        shot = nullptr;
        boom = nullptr;
        music = nullptr;
        CollectGarbage();
        std::exit(ok && sounds && played && music_ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "no sound device could be opened");
  // Restores the variable, or removes it if it was not set before.
  if (previous)
    setenv("ALSOFT_DRIVERS", saved.c_str(), 1);
  else
    unsetenv("ALSOFT_DRIVERS");
}

}  // namespace

namespace {

using namespace soundtest;

// The demo data beside the programs: every named sound of its Sounds.dat
// plays, and its music piece loops.
TEST(DemoData, NamedSoundsAndMusicPlay) {
  // The loopback output must exist before CNAudio::Init, as the fixture's output_ does in the
  // tests above.
  LoopbackOutput output;
  ASSERT_TRUE(output.Ok());
  // Moves into ZRV_BIN_DIR for the test and back in its destructor. It clears the path cache each
  // time so paths resolved in one folder are not reused in the other.
  struct InProgramFolder {
    InProgramFolder() : previous(std::filesystem::current_path()) {
      std::filesystem::current_path(ZRV_BIN_DIR);
      win::ClearPathCache();
    }
    ~InProgramFolder() {
      std::filesystem::current_path(previous);
      win::ClearPathCache();
    }
    std::filesystem::path previous;
  } folder;
  {
    // The inner block destroys the music and the audio before folder's destructor returns to the
    // previous folder.
    CPSmartPtr<CPMusic> music(new CPMusic);
    CNAudio audio;
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio.Init(nullptr), DS_OK);
    // The demo's Sounds.dat is expected to load without a single log line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SetMasterSoundVolume(1.0f);
    ASSERT_GE(audio.GetSounds().Size(), 5u);
    for (auto& [name, sound] : audio.GetSounds()) {
      ASSERT_TRUE(sound) << name;
      EXPECT_TRUE(sound->IsValid()) << name;
      ASSERT_EQ(sound->Play(0, 0), DS_OK) << name;
      // Each sound must be heard above 0.01 over 1024 frames, then it is stopped before the next
      // one plays.
      EXPECT_GT(output.Measure(1024, 0).Both(), 0.01) << name;
      sound->Stop();
    }
    // The demo data is expected to make explosion a 3D sound and click a 2D one.
    EXPECT_TRUE(audio.GetSound("explosion")->Get3DBuffer() != nullptr);
    EXPECT_TRUE(audio.GetSound("click")->Get3DBuffer() == nullptr);

    music->SetVolume(1.0f);
    ASSERT_EQ(music->Play("theme.ogg", true), S_OK);
    music->Update();
    EXPECT_GT(output.Measure(4096).Both(), 0.01);
    // The named sounds, the music and the master volume are released and reset before the audio
    // object goes out of scope.
    audio.GetSounds().Clear();
    music = nullptr;
    SetMasterSoundVolume(0.0f);
    CollectGarbage();
  }
}

}  // namespace
