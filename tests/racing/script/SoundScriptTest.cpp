// The sound, music and video functions as scripts call them, on a loopback
// sound output: restarting named sounds in 2D and 3D, their places and
// velocities, stopping every sound, the volumes, music played once, and the
// two video players in the kernel.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "engine/kernel/PKernel.h"
#include "engine/render/PAVIPlayer.h"
#include "engine/render/PAVIPlayer1.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/PMusic.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a bank where "beep" is a 3D sound and "flat" a plain one, both on the same tone
// file. They play over SoundTest's loopback output, so play positions advance only when Mix
// renders.
class SoundFunctions : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The files are written before Init, so the named sounds are there when the tests ask for
    // them.
    folder_.Write("Data/Sounds/tone.wav", soundtest::ToneWave(441, soundtest::kRate));
    folder_.Write("Data/Sounds/Sounds.dat", "beep;tone.wav;3d\nflat;tone.wav\n");
    ASSERT_EQ(audio_->Init(nullptr), snd::DS_OK);
  }
  void TearDown() override {
    // The master volume is a global, so it is set back before the audio object goes. The audio is
    // destroyed before the base TearDown runs.
    SetMasterSoundVolume(0.0f);
    audio_.reset();
    SoundTest::TearDown();
  }

  // Dereferences the bank's entry as it stands; the tests call it only with names the bank holds.
  CNSound& Sound(const char* name) { return *audio_->GetSound(name); }

  // The play position in bytes.
  DWORD Position(const char* name) {
    // Only the play cursor is returned; the write cursor is read and dropped.
    DWORD play = 0, write = 0;
    EXPECT_EQ(Sound(name).GetBuffer()->GetCurrentPosition(&play, &write), snd::DS_OK);
    return play;
  }
  // Returns the buffer's status flags, which the tests mask with DSBSTATUS_LOOPING.
  DWORD Status(const char* name) {
    DWORD status = 0;
    Sound(name).GetBuffer()->GetStatus(&status);
    return status;
  }
  // Renders 8192 on the loopback output, so a playing sound's position moves past 0 before a
  // check.
  void Mix() { output_.Render(8192); }

  std::unique_ptr<CNAudio> audio_ = std::make_unique<CNAudio>();
  racingscripttest::RacingState lua;
};

// The fifth argument is the loop flag and the sixth asks to keep a sound that is already playing.
// The call answers true when it starts the sound over.
TEST_F(SoundFunctions, A3DSoundRestartsUnlessToldToKeepPlaying) {
  struct Step {
    const char* flags;  // S5, S6
    const char* answer;
    bool restarted;
  };
  // The first call finds the sound stopped, so it starts it and answers true even with the keep
  // flag set.
  EXPECT_THAT(lua.Recorded("R(PlaySpecialSound3D('beep', 1, 2, 3, false, true))"), ElementsAre("true"));
  ASSERT_TRUE(Sound("beep").IsPlaying());
  // Only a boolean true as the sixth argument keeps the sound going: "false, true" leaves it and
  // answers false, while 1 and nil count as not true and restart it.
  for (const Step& step : {Step{"false, true", "false", false}, Step{"false, 1", "true", true},
                           Step{"nil, false", "true", true}, Step{"false, nil", "true", true}}) {
    // Mixing first moves the position past 0, so a restart shows as a smaller position.
    Mix();
    const DWORD before = Position("beep");
    ASSERT_GT(before, 0u);
    EXPECT_THAT(lua.Recorded(std::string("R(PlaySpecialSound3D('beep', 4, 5, 6, ") + step.flags + "))"),
                ElementsAre(step.answer))
        << step.flags;
    EXPECT_TRUE(Sound("beep").IsPlaying());
    if (step.restarted) {
      EXPECT_LT(Position("beep"), before) << step.flags;
    } else {
      EXPECT_GE(Position("beep"), before) << step.flags;
    }
  }
  // The last call placed the sound at 4, 5, 6. No velocity numbers were given, so the velocity is
  // 0.
  const snd::DS3DBUFFER& placed = Sound("beep").Get3DParameters();
  EXPECT_FLOAT_EQ(placed.vPosition.x, 4.0f);
  EXPECT_FLOAT_EQ(placed.vPosition.z, 6.0f);
  EXPECT_FLOAT_EQ(placed.vVelocity.x, 0.0f);

  // Only a true fifth argument loops.
  EXPECT_EQ(Status("beep") & snd::DSBSTATUS_LOOPING, 0u);
  // 1 is not true, so the sound does not loop.
  ASSERT_EQ(lua.Run("PlaySpecialSound3D('beep', 0, 0, 0, 1)"), "");
  EXPECT_EQ(Status("beep") & snd::DSBSTATUS_LOOPING, 0u);
  ASSERT_EQ(lua.Run("PlaySpecialSound3D('beep', 0, 0, 0, true)"), "");
  EXPECT_NE(Status("beep") & snd::DSBSTATUS_LOOPING, 0u);
}

// An unknown name gets an entry holding no sound. The calls on it do nothing and raise no error,
// playing reads false, and PlaySpecialSound3D still answers true.
TEST_F(SoundFunctions, ANameWithoutASoundIsEnteredAndSilent) {
  EXPECT_THAT(lua.Recorded("PlaySpecialSound('nothing') R(IsSpecialSoundPlaying('nothing'), "
                           "PlaySpecialSound3D('nothing', 1, 2, 3, true, true)) StopSpecialSound('nothing') "
                           "UpdateSoundPosition('nothing', 1, 2, 3)"),
              ElementsAre("false", "true"));
  // The entry exists, but the pointer in it is empty.
  const CPSmartPtr<CNSound>* entry = audio_->GetSounds().Find("nothing");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(*entry);
  // A non-string name is a Lua argument error, which Run returns as its text.
  EXPECT_THAT(lua.Run("PlaySpecialSound({})"), HasSubstr("bad argument #1 to 'PlaySpecialSound'"));
  EXPECT_THAT(lua.Run("IsSpecialSoundPlaying()"), HasSubstr("bad argument #1"));
}

// Playing a 2D sound again moves its position back toward the start, and it keeps playing.
TEST_F(SoundFunctions, A2DSoundRestartsFromTheBeginning) {
  ASSERT_EQ(lua.Run("PlaySpecialSound('flat')"), "");
  EXPECT_THAT(lua.Recorded("R(IsSpecialSoundPlaying('flat'))"), ElementsAre("true"));
  Mix();
  const DWORD before = Position("flat");
  ASSERT_GT(before, 0u);
  ASSERT_EQ(lua.Run("PlaySpecialSound('flat')"), "");
  EXPECT_LT(Position("flat"), before);
  EXPECT_TRUE(Sound("flat").IsPlaying());
  Mix();
  // Stopping keeps the place.
  ASSERT_EQ(lua.Run("StopSpecialSound('flat')"), "");
  EXPECT_THAT(lua.Recorded("R(IsSpecialSoundPlaying('flat'))"), ElementsAre("false"));
  // Mix ran after the restart, so the position is past 0, and stopping leaves it there.
  EXPECT_GT(Position("flat"), 0u);
}

// The velocity is set only when all three extra arguments convert to numbers; otherwise it is 0,
// even right after a call that set 7, 8, 9. The string '7' converts and counts, while 'x' does not
// and zeroes all three.
TEST_F(SoundFunctions, TheVelocityCountsOnlyWithAllThreeNumbers) {
  struct Case {
    const char* args;
    float vx, vy, vz;
  };
  for (const Case& c : {Case{"7, 8, 9", 7, 8, 9}, Case{"7, 8", 0, 0, 0}, Case{"7, 8, 'x'", 0, 0, 0},
                        Case{"'7', 8, 9", 7, 8, 9}, Case{"", 0, 0, 0}}) {
    // Each case places the sound at 1, 2, 3, and the y of 2 is checked every time.
    ASSERT_EQ(
        lua.Run(std::string("UpdateSoundPosition('beep', 1, 2, 3") + (*c.args ? ", " : "") + c.args + ")"),
        "");
    const snd::DS3DBUFFER& placed = Sound("beep").Get3DParameters();
    EXPECT_FLOAT_EQ(placed.vPosition.y, 2.0f) << c.args;
    EXPECT_FLOAT_EQ(placed.vVelocity.x, c.vx) << c.args;
    EXPECT_FLOAT_EQ(placed.vVelocity.y, c.vy) << c.args;
    EXPECT_FLOAT_EQ(placed.vVelocity.z, c.vz) << c.args;
  }
}

// StopSounds stops the named sounds and sets them back to position 0. An unnamed sound of the bank
// is only stopped and keeps its place.
TEST_F(SoundFunctions, StopSoundsRewindsTheNamedSoundsAndStopsEveryOther) {
  // A sound of the bank that has no name, as a car's engine has.
  CPSmartPtr<CNSound> engine = audio_->LoadSound("tone.wav", SOUND_2D, true);
  ASSERT_TRUE(engine);
  engine->Play(0, snd::DSBPLAY_LOOPING);
  ASSERT_EQ(lua.Run("PlaySpecialSound('flat') PlaySpecialSound3D('beep', 0, 0, 0, true)"), "");
  Mix();
  ASSERT_EQ(lua.Run("StopSounds()"), "");
  for (const char* name : {"flat", "beep"}) {
    EXPECT_FALSE(Sound(name).IsPlaying()) << name;
    EXPECT_EQ(Position(name), 0u) << name;
  }
  // The unnamed sound is stopped, but its position stays past 0 from the Mix before.
  EXPECT_FALSE(engine->IsPlaying());
  DWORD play = 0, write = 0;
  ASSERT_EQ(engine->GetBuffer()->GetCurrentPosition(&play, &write), snd::DS_OK);
  EXPECT_GT(play, 0u);
}

// Both volumes read 0.5 before any set. The sound volume becomes the master volume, and a buffer's
// volume is VolumeCurve of it, here VolumeCurve(0.25).
TEST_F(SoundFunctions, VolumesStartAtAHalfAndReachTheSounds) {
  EXPECT_THAT(lua.Recorded("R(GetSoundVolume(), GetMusicVolume())"), ElementsAre("0.5", "0.5"));
  ASSERT_EQ(lua.Run("SetSoundVolume(0.25) SetMusicVolume(0.75)"), "");
  EXPECT_THAT(lua.Recorded("R(GetSoundVolume(), GetMusicVolume())"), ElementsAre("0.25", "0.75"));
  EXPECT_FLOAT_EQ(GetMasterSoundVolume(), 0.25f);
  LONG volume = 0;
  ASSERT_EQ(Sound("flat").GetBuffer()->GetVolume(&volume), snd::DS_OK);
  EXPECT_EQ(volume, VolumeCurve(0.25f));
}

// The music functions reach a music object only once one exists. With none, play and stop do
// nothing and the name is empty.
TEST_F(SoundFunctions, MusicPlaysOnceFromTheMusicFolder) {
  // Without a music task nothing is played and there is no name.
  EXPECT_THAT(lua.Recorded("PlayMusicNoLoop('short.wav') StopPlayingMusic() R(GetMusicName())"),
              ElementsAre(""));
  // A tone a fifth of a second long in Data/Music, where PlayMusicNoLoop finds it by its bare
  // name.
  folder_.Write("Data/Music/short.wav", soundtest::ToneWave(441, soundtest::kRate / 5));
  CPSmartPtr<CPMusic> music(new CPMusic);
  // Once made, the music object takes the volume set from the script.
  ASSERT_EQ(lua.Run("SetMusicVolume(1)"), "");
  EXPECT_FLOAT_EQ(music->GetVolume(), 1.0f);
  ASSERT_EQ(lua.Run("PlayMusicNoLoop('short.wav')"), "");
  EXPECT_TRUE(music->IsLoaded());
  EXPECT_FALSE(music->IsLooping());
  EXPECT_TRUE(music->IsRunning());
  // Audible over 2048 of the output shows that the music reaches the loopback output.
  EXPECT_GT(output_.Audible(2048), 0);
  EXPECT_THAT(lua.Recorded("R(GetMusicName())"), ElementsAre("short.wav"));

  testing::internal::CaptureStderr();
  // Names that lead above the program's folder are refused with a message on stderr; the first
  // such message is checked. A refused name leaves the current music and its name in place.
  ASSERT_EQ(
      lua.Run(
          "PlayMusicNoLoop('..\\\\short.wav') PlayMusicNoLoop('/tmp/x.wav') PlayMusicNoLoop('a/../../b')"),
      "");
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      HasSubstr("PlayMusicNoLoop: the music \"..\\short.wav\" leads out of the program's folder; refused"));
  EXPECT_THAT(lua.Recorded("R(GetMusicName())"), ElementsAre("short.wav"));

  // Stopping ends the music, and the output falls silent.
  ASSERT_EQ(lua.Run("StopPlayingMusic()"), "");
  EXPECT_FALSE(music->IsRunning());
  EXPECT_EQ(output_.Audible(2048), 0);
}

// ---- Video players --------------------------------------------------------------

class VideoFunctions : public ::testing::Test {
 protected:
  // Each test gets a fresh kernel, and the test itself creates the players that the script
  // functions then reach.
  void SetUp() override { g_AppActive = true; }
  // The kernel is deleted before the players are released, and CollectGarbage runs after both.
  void TearDown() override {
    delete kernel;
    first = nullptr;
    second = nullptr;
    CollectGarbage();
  }

  // Counts how many times the task stands in the kernel's active list, so a doubled entry can be
  // seen.
  int Entries(const CPTask* task) const {
    int entries = 0;
    for (const auto& listed : kernel->GetActiveTasks())
      if (listed.Get() == task) ++entries;
    return entries;
  }
  bool Listed(const CPTask* task) const { return Entries(task) > 0; }

  testsupport::TempFolder folder;
  CPKernel* kernel = new CPKernel;
  racingscripttest::RacingState lua;
  CPSmartPtr<CPAVIPlayer> first;
  CPSmartPtr<CPAVIPlayer1> second;
};

// With no player objects, each video call does nothing and the kernel lists no task.
TEST_F(VideoFunctions, WithoutPlayersNothingHappens) {
  ASSERT_EQ(
      lua.Run("PlayVideo('a.avi') PlayVideoNoSound('a.avi') PlayVideo1('a.avi') StopVideo() StopVideo1()"),
      "");
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
}

TEST_F(VideoFunctions, PlayersJoinTheKernelAt400AndStop) {
  first = new CPAVIPlayer;
  second = new CPAVIPlayer1;
  // Stopping a player that is not running leaves it alive.
  ASSERT_EQ(lua.Run("StopVideo() StopVideo1()"), "");  // none running: nothing happens
  EXPECT_FALSE(first->IsDead());

  // A film that cannot be opened still runs the player, which ends at once.
  ASSERT_EQ(lua.Run("PlayVideo('missing.avi') PlayVideo1('missing.avi')"), "");
  // Both players join at priority 400, running, listed, and with the script flag set.
  for (CPAVIPlayer* player :
       {static_cast<CPAVIPlayer*>(first.Get()), static_cast<CPAVIPlayer*>(second.Get())}) {
    EXPECT_EQ(player->GetPriority(), 400);
    EXPECT_TRUE(player->IsRunning());
    EXPECT_TRUE(Listed(player));
    EXPECT_TRUE(player->GetScriptFlag());
  }
  // StopVideo stops only the first player and StopVideo1 only the second. Each leaves the list at
  // the next kernel pass.
  ASSERT_EQ(lua.Run("StopVideo()"), "");
  EXPECT_FALSE(first->IsRunning());
  EXPECT_TRUE(second->IsRunning());
  ASSERT_EQ(lua.Run("StopVideo1()"), "");
  EXPECT_FALSE(second->IsRunning());
  kernel->RunPass();
  EXPECT_FALSE(Listed(first.Get()));
  EXPECT_FALSE(Listed(second.Get()));

  // A false second argument clears the script flag, and the player is still listed.
  ASSERT_EQ(lua.Run("PlayVideoNoSound('missing.avi', false)"), "");
  EXPECT_FALSE(first->GetScriptFlag());
  EXPECT_TRUE(Listed(first.Get()));
  ASSERT_EQ(lua.Run("StopVideo()"), "");
  kernel->RunPass();

  // Played again while listed, stopped and played in one frame: still one
  // entry, running.
  ASSERT_EQ(lua.Run("PlayVideo('missing.avi') PlayVideo('missing.avi')"), "");
  // Playing twice while listed adds no second entry, and a stop and play within one frame leave
  // one entry, running and not dead.
  EXPECT_EQ(Entries(first.Get()), 1);
  ASSERT_EQ(lua.Run("StopVideo() PlayVideo('missing.avi')"), "");
  EXPECT_EQ(Entries(first.Get()), 1);
  EXPECT_TRUE(first->IsRunning());
  EXPECT_FALSE(first->IsDead());
  ASSERT_EQ(lua.Run("StopVideo()"), "");
  kernel->RunPass();
  EXPECT_FALSE(Listed(first.Get()));

  // Names above the folder and absolute names are refused with a message, and no player is listed.
  // A table as the film name is a Lua argument error.
  testing::internal::CaptureStderr();
  ASSERT_EQ(lua.Run("PlayVideo('..\\\\..\\\\film.avi') PlayVideo1('C:\\\\film.avi')"), "");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("leads out of the program's folder"));
  EXPECT_FALSE(Listed(first.Get()));
  EXPECT_FALSE(Listed(second.Get()));
  EXPECT_THAT(lua.Run("PlayVideo1({})"), HasSubstr("bad argument #1 to 'PlayVideo1'"));
}

}  // namespace
