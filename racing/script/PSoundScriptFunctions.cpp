// Script functions of sound, music and video: the audio system's named
// sounds in 2D and 3D, stopping every sound, the music task, the two volumes
// and the two video players.
//
// Sounds are looked up by name and never loaded here: a name the audio
// system does not hold is entered with no sound, and the call then does
// nothing. Where the program has no audio system, music task or video
// player (the launcher makes none of them), the calls do nothing and the
// getters answer with the stored settings or "".
#include <algorithm>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PAVIPlayer.h"
#include "engine/render/PAVIPlayer1.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "engine/sound/PMusic.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"

namespace racingscript {

namespace {

// The video players run before the scene is drawn, so a film's picture is
// in its texture in the frame it is due.
constexpr int32_t kVideoPriority = 400;

CPSmartPtr<CNSound> SoundArg(lua_State* L) {
  const std::string name = RequiredStringArg(L, 1);
  return g_pAudio ? g_pAudio->GetSound(name) : CPSmartPtr<CNSound>();
}

snd::D3DVECTOR VectorArg(lua_State* L, int first) {
  return {FloatArg(L, first), FloatArg(L, first + 1), FloatArg(L, first + 2)};
}

// Only a real true sets an optional flag.
bool FlagArg(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TBOOLEAN && lua_toboolean(L, index) != 0;
}

void Restart(CNSound& sound) {
  sound.Stop();
  sound.Rewind();
}

// The player plays its new film from the beginning. A player that the
// kernel still lists (running, or stopped in this pass) starts again in its
// place: a second entry would update it twice a frame.
void RunPlayer(CPAVIPlayer& player) {
  if (g_pKernel == nullptr) return;
  const auto& tasks = g_pKernel->GetActiveTasks();
  const bool listed = std::any_of(tasks.begin(), tasks.end(),
                                  [&](const CPSmartPtr<CPTask>& task) { return task.Get() == &player; });
  if (!listed) {
    player.SetPriority(kVideoPriority);
    g_pKernel->AddTask(CPSmartPtr<CPTask>(&player));
    return;
  }
  if (player.IsRunning()) player.Stop();
  player.Start();
}

void StartVideo(lua_State* L, bool noSound) {
  const std::string name = StringArg(L, 1);
  if (g_pAVIPlayer == nullptr || !IsPathInProgramFolder(L, name, "video")) return;
  g_pAVIPlayer->Open(name, noSound);
  // Scripts may pass false to leave the player's flag clear.
  g_pAVIPlayer->SetScriptFlag(ArgCount(L) < 2 || BoolArg(L, 2));
  RunPlayer(*g_pAVIPlayer);
}

void StopPlayer(CPAVIPlayer* player) {
  if (player && player->IsRunning()) player->Stop();
}

}  // namespace

// ---- Named sounds ------------------------------------------------------------

// A playing sound starts again from the beginning.
int PlaySpecialSound(lua_State* L) {
  CPSmartPtr<CNSound> sound = SoundArg(L);
  if (!sound) return 0;
  if (sound->IsPlaying()) Restart(*sound);
  sound->Play(0, 0);
  return 0;
}

// Where, whether it loops and whether a playing sound is left alone; false
// only when it was left playing. A name without a sound answers true.
int PlaySpecialSound3D(lua_State* L) {
  CPSmartPtr<CNSound> sound = SoundArg(L);
  const snd::D3DVECTOR position = VectorArg(L, 2);
  const bool loop = FlagArg(L, 5);
  const bool keepPlaying = FlagArg(L, 6);
  if (!sound) {
    PushBool(L, true);
    return 1;
  }
  g_pAudio->SetSoundPosition(sound, position, snd::D3DVECTOR());
  if (sound->IsPlaying()) {
    if (keepPlaying) {
      PushBool(L, false);
      return 1;
    }
    Restart(*sound);
  }
  sound->Play(0, loop ? snd::DSBPLAY_LOOPING : 0);
  PushBool(L, true);
  return 1;
}

int StopSpecialSound(lua_State* L) {
  if (CPSmartPtr<CNSound> sound = SoundArg(L)) sound->Stop();
  return 0;
}

int IsSpecialSoundPlaying(lua_State* L) {
  CPSmartPtr<CNSound> sound = SoundArg(L);
  PushBool(L, sound && sound->IsPlaying());
  return 1;
}

// The velocity counts only when all three of its numbers are given.
int UpdateSoundPosition(lua_State* L) {
  const std::string name = StringArg(L, 1);
  if (g_pAudio == nullptr) return 0;
  const bool moving = lua_isnumber(L, 5) && lua_isnumber(L, 6) && lua_isnumber(L, 7);
  g_pAudio->SetSoundPosition(g_pAudio->GetSound(name), VectorArg(L, 2),
                             moving ? VectorArg(L, 5) : snd::D3DVECTOR());
  return 0;
}

// The audio system's named sounds stop and rewind, so that they start from
// the beginning next time; then every other sound there is (the cars', the
// shots') stops where it is.
int StopSounds(lua_State*) {
  if (g_pAudio) {
    for (auto& [name, sound] : g_pAudio->GetSounds())
      if (sound) Restart(*sound);
  }
  for (CNSound* sound : g_SoundList) sound->Stop();
  return 0;
}

// ---- Music ---------------------------------------------------------------------

// Music of "Data\Music", played once.
int PlayMusicNoLoop(lua_State* L) {
  const std::string name = StringArg(L, 1);
  if (g_pMusic == nullptr || !IsPathInProgramFolder(L, name, "music")) return 0;
  g_pMusic->Open(name, false);
  g_pMusic->Start();
  return 0;
}

int StopPlayingMusic(lua_State*) {
  if (g_pMusic) g_pMusic->Stop();
  return 0;
}

int GetMusicName(lua_State* L) {
  PushString(L, g_pMusic ? g_pMusic->GetFileName() : std::string());
  return 1;
}

// ---- Volumes -------------------------------------------------------------------

// The volumes live in the settings, which keep them for the next start.
int GetSoundVolume(lua_State* L) {
  PushNumber(L, cfg::soundVolume);
  return 1;
}

int SetSoundVolume(lua_State* L) {
  const float volume = FloatArg(L, 1);
  if (g_pAudio) {
    g_pAudio->SetSoundVolume(volume);
  } else {
    cfg::soundVolume = volume;
    SetMasterSoundVolume(volume);
  }
  return 0;
}

int GetMusicVolume(lua_State* L) {
  PushNumber(L, cfg::musicVolume);
  return 1;
}

int SetMusicVolume(lua_State* L) {
  const float volume = FloatArg(L, 1);
  if (g_pAudio) {
    g_pAudio->SetMusicVolume(volume);
  } else {
    cfg::musicVolume = volume;
    if (g_pMusic) g_pMusic->SetVolume(volume);
  }
  return 0;
}

// ---- Video -----------------------------------------------------------------------

// Films of "Data\Video" in the first player, with sound.
int PlayVideo(lua_State* L) {
  StartVideo(L, false);
  return 0;
}

int PlayVideoNoSound(lua_State* L) {
  StartVideo(L, true);
  return 0;
}

// The second player always plays the film's sound.
int PlayVideo1(lua_State* L) {
  const std::string name = RequiredStringArg(L, 1);
  if (g_pAVIPlayer1 == nullptr || !IsPathInProgramFolder(L, name, "video")) return 0;
  g_pAVIPlayer1->Open(name);
  g_pAVIPlayer1->SetScriptFlag(true);
  RunPlayer(*g_pAVIPlayer1);
  return 0;
}

int StopVideo(lua_State*) {
  StopPlayer(g_pAVIPlayer);
  return 0;
}

int StopVideo1(lua_State*) {
  StopPlayer(g_pAVIPlayer1);
  return 0;
}

}  // namespace racingscript
