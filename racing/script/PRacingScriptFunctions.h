// The racing game's script functions: its two registration tables and the
// host functions in them, grouped by family. The launcher adds both tables
// after the engine's, main table first, so a name in both reaches the race
// table's function. Arguments and results follow racing/script/
// PRacingScriptArgs.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/script/PScriptHost.h"

extern const SPScriptFunction g_RacingMainScriptFunctions[];
extern const SPScriptFunction g_RacingRaceScriptFunctions[];

// How GoURL and GoURLlink reach the desktop: a web address in the user's
// browser, a document of the game's folder in its usual program. Tests put
// recorders in their place.
struct SPRacingShell {
  intptr_t (*OpenAddress)(std::string_view address);
  intptr_t (*OpenDocument)(std::string_view path);
};
extern SPRacingShell g_RacingShell;

// The millisecond clock that seeds SetBonus's draws; tests pin it.
extern uint32_t (*g_RacingBonusClock)();

namespace racingscript {

// Level and race: timers, laps, counters, rounds, the players panel, the
// race display's texts and the checkpoints.
int SetKills(lua_State* L);
int InitPlayer(lua_State* L);
int ClearTimer(lua_State* L);
int InitLevel(lua_State* L);
int StartLevel(lua_State* L);
int StopLevel(lua_State* L);
int DeleteLevel(lua_State* L);
int SetLevelTime(lua_State* L);
int GetCurrentMission(lua_State* L);
int SetCurrentMission(lua_State* L);
int ChangeCheckpointPosition(lua_State* L);
int SetPlayersPanel(lua_State* L);
int GetRoundsNumber(lua_State* L);
int GetCurrentRound(lua_State* L);
int SetNumRounds(lua_State* L);
int UpdateRoundsTime(lua_State* L);
int GetTime(lua_State* L);
int GetLevelSize(lua_State* L);
int ClearLevelTimers(lua_State* L);
int SetUpdateTime(lua_State* L);
int SetPlayerType(lua_State* L);
int GetNumRacesPassed(lua_State* L);
int SetNumRacesPassed(lua_State* L);
int SetRoundTime(lua_State* L);
int GetRoundTime(lua_State* L);
int SetLevelStarted(lua_State* L);
int GetFullTime(lua_State* L);
int IsRaceStarted(lua_State* L);
int IsWeather(lua_State* L);
int SetLevelTransportCount(lua_State* L);
int InitWarning(lua_State* L);
int SetReversed(lua_State* L);
int IsLevelStarted(lua_State* L);
int SetPlaceToFinish(lua_State* L);
int GetTimeBest(lua_State* L);
int GetCheckpointTime(lua_State* L);
int GetPoints(lua_State* L);
int SetPoints(lua_State* L);
int IsSingleMode(lua_State* L);
int IsTimeMode(lua_State* L);
int GetBestTimeAttack(lua_State* L);
int GetTimeAttack(lua_State* L);
int UpdateScore(lua_State* L);
int UpdateTime(lua_State* L);
int ShowCheckPoint(lua_State* L);
int StopGlobalTimer(lua_State* L);
int StartGlobalTimer(lua_State* L);

// Racers: controls, nitro, impulses, locks, position, direction, speed,
// mass, names, the engine display and the tuning aid.
int SetPlayerName(lua_State* L);
int GetPlayerName(lua_State* L);
int PlayerApplyImpulse(lua_State* L);
int PlayerNitro(lua_State* L);
int SetTemp(lua_State* L);
int GetPlayerSpeed(lua_State* L);
int SetCarParams(lua_State* L);
int GetPlayerPosition(lua_State* L);
int IsPlayerMoveForward(lua_State* L);
int GetPlayerSplineAngle(lua_State* L);
int StopPlayerCar(lua_State* L);
int GetPlayerDirection(lua_State* L);
int GetPlayerMass(lua_State* L);
int LockPlayers(lua_State* L);
int LockPlayer(lua_State* L);
int ThrowPlayer(lua_State* L);
int ApplyImpulse(lua_State* L);
int SetTimeBonus(lua_State* L);
int Pup(lua_State* L);
int Pdown(lua_State* L);
int Pleft(lua_State* L);
int Pright(lua_State* L);
int GetObjectSpeed(lua_State* L);
int GetTemp(lua_State* L);
int IsPlayerMovingBackwards(lua_State* L);
int IsInGloom(lua_State* L);
int GetPlayerSlide(lua_State* L);
int GetNitro(lua_State* L);
int IsNitro(lua_State* L);
int SetBrake(lua_State* L);
int Jump(lua_State* L);
int EngineState(lua_State* L);
int GetPlayerSpeedAI(lua_State* L);
int PlayerNitroAI(lua_State* L);
int GetPlayerDirectionAI(lua_State* L);
int Spawn(lua_State* L);

// Scene objects and the track path.
int SetPosition(lua_State* L);
int GetPosition(lua_State* L);
int SetRotation(lua_State* L);
int GetBBoxInfo(lua_State* L);
int CheckVisible(lua_State* L);
int GetSplineLinePoint(lua_State* L);
int GetSplineLineCount(lua_State* L);
int GetClosestLineCenter(lua_State* L);
int Clone(lua_State* L);
int IsRigid(lua_State* L);
int StartAnimation(lua_State* L);
int FindObject(lua_State* L);
int SetObjectVisible(lua_State* L);

// The loaded mission's checkpoints and enemy sources.
int LoadMissionInfo(lua_State* L);
int GetCheckPointInfo(lua_State* L);
int IsEnemySourceNear(lua_State* L);
int GetCheckPointsCount(lua_State* L);

// Racers and enemies: the nearest racer of a side, the radar, the health
// bar, enemy placement and choice, picking rays, abilities and mana, damage
// and death.
int GetAICount(lua_State* L);
int GetEnemyData(lua_State* L);
int CrossPlayerRay(lua_State* L);
int CrossInterfaceRay(lua_State* L);
int AddEnemy(lua_State* L);
int GetPositionForEnemy(lua_State* L);
int GetEnemyType(lua_State* L);
int ActivateAbilities(lua_State* L);
int GetAIPositions(lua_State* L);
int SetAbilitiesCount(lua_State* L);
int CheckIntersection(lua_State* L);
int GetNearestLumvardPlayer(lua_State* L);
int GetNearestGrenvardPlayer(lua_State* L);
int GetPlayerDamage(lua_State* L);
int GetAIDamage(lua_State* L);
int SetMaxAbilityCount(lua_State* L);
int GetPlayerMana(lua_State* L);
int SetPlayerMana(lua_State* L);
int IsPlayerDead(lua_State* L);
int GetHelthBarCoord(lua_State* L);
int IsDead(lua_State* L);
int IsDamageMsg(lua_State* L);
int KillPlayer(lua_State* L);
int DamagePlayer(lua_State* L);
int ActivateAbilitiesAI(lua_State* L);
int SetAbilitiesCountAI(lua_State* L);

// Weapons, shots, explosions, the arc shot and the bonus list.
int Shot(lua_State* L);
int SetWeaponPos(lua_State* L);
int SetBonus(lua_State* L);
int SmartBomb(lua_State* L);
int Explosion(lua_State* L);
int AddBonus(lua_State* L);
int EraseBonus(lua_State* L);
int GetBonusList(lua_State* L);
int DirectionalExplosion(lua_State* L);
int StartLighting(lua_State* L);
int UpdateTrasser(lua_State* L);
int DrawLine(lua_State* L);
int GetBonusesCount(lua_State* L);
int ClearBonuses(lua_State* L);
int IsLightLeft(lua_State* L);
int IsDarkLeft(lua_State* L);
int PlayerShot(lua_State* L);
int SetShot(lua_State* L);
int SetMineShot(lua_State* L);
int SetCurrentWeapon(lua_State* L);
int SetPrevWeapon(lua_State* L);
int SetNextWeapon(lua_State* L);

// Interface screens, their windows, texts, edit boxes and cursors.
int UpdateInterface(lua_State* L);
int CreateInterface(lua_State* L);
int ActivateInterface(lua_State* L);
int DeactivateInterface(lua_State* L);
int SetWindowVisible(lua_State* L);
int SetWindowPosition(lua_State* L);
int GetWindowPosition(lua_State* L);
int SetText(lua_State* L);
int SetTextString(lua_State* L);
int UpdateInterfaceBuffers(lua_State* L);
int SetWindowPositionShop(lua_State* L);
int GetMouse(lua_State* L);
int SetMouse(lua_State* L);
int SetCursor(lua_State* L);
int IMenuRight(lua_State* L);
int IMenuLeft(lua_State* L);
int SetEditBoxText(lua_State* L);
int EditBoxTextLength(lua_State* L);
int EditBoxProcessKey(lua_State* L);
int GetEditBoxText(lua_State* L);
int SetFont(lua_State* L);
int SetFontString(lua_State* L);
int DeselectCurrentButton(lua_State* L);
int SilentActivateInterface(lua_State* L);
int SetWindowSize(lua_State* L);
int GetTextPosition(lua_State* L);
int SetTextPosition(lua_State* L);
int GetCursor(lua_State* L);

// The shop: items, names on sale, car setups and money.
int GetWeaponInfo(lua_State* L);
int GetMineInfo(lua_State* L);
int GetSuperWeaponInfo(lua_State* L);
int GetBumperInfo(lua_State* L);
int GetEquipmentInfo(lua_State* L);
int GetArmorInfo(lua_State* L);
int GetEngineInfo(lua_State* L);
int GetWeaponNames(lua_State* L);
int GetMineNames(lua_State* L);
int GetSuperWeaponNames(lua_State* L);
int GetBumperNames(lua_State* L);
int GetEquipmentNames(lua_State* L);
int GetArmorNames(lua_State* L);
int GetEngineNames(lua_State* L);
int GetCarInfo(lua_State* L);
int SetCarInfo(lua_State* L);
int SetMoney(lua_State* L);
int GetMoney(lua_State* L);
int IsValidGameDataName(lua_State* L);
int CommitCarSettings(lua_State* L);
int AutoSetting(lua_State* L);
int GetActiveCar(lua_State* L);
int GetRealCarInfo(lua_State* L);

// Sounds, music and video.
int PlaySpecialSound3D(lua_State* L);
int PlaySpecialSound(lua_State* L);
int StopSounds(lua_State* L);
int PlayMusicNoLoop(lua_State* L);
int GetSoundVolume(lua_State* L);
int SetSoundVolume(lua_State* L);
int GetMusicVolume(lua_State* L);
int SetMusicVolume(lua_State* L);
int GetMusicName(lua_State* L);
int UpdateSoundPosition(lua_State* L);
int StopSpecialSound(lua_State* L);
int IsSpecialSoundPlaying(lua_State* L);
int StopPlayingMusic(lua_State* L);
int PlayVideo(lua_State* L);
int PlayVideoNoSound(lua_State* L);
int PlayVideo1(lua_State* L);
int StopVideo(lua_State* L);
int StopVideo1(lua_State* L);

// Settings, key bindings and the system.
int StopScript(lua_State* L);
int SetActions(lua_State* L);
int SaveLog(lua_State* L);
int GetActionNames(lua_State* L);
int SetAssignKey(lua_State* L);
int SetAction(lua_State* L);
int SetDifficulty(lua_State* L);
int GetDifficult(lua_State* L);
int SaveActions(lua_State* L);
int LoadActions(lua_State* L);
int SetProfileName(lua_State* L);
int GetProfileName(lua_State* L);
int ClearGameData(lua_State* L);
int UpdateActions(lua_State* L);
int IsFileExists(lua_State* L);
int GoURL(lua_State* L);
int GoURLlink(lua_State* L);
int SetDifficult(lua_State* L);
int GetDifficulty(lua_State* L);

// Save slots (the game data's "DATA\Saves").
int SaveGame(lua_State* L);
int LoadGame(lua_State* L);
int GetSaves(lua_State* L);
int DeleteSave(lua_State* L);
int NewPlayer(lua_State* L);

// Best-lap tables; the race table's score functions are kept for the
// scripts that call them and change nothing.
int GetRecords(lua_State* L);
int CheckPlayerRecords(lua_State* L);
int SaveScore(lua_State* L);
int AddScore(lua_State* L);
int GetScore(lua_State* L);
int IsInTable(lua_State* L);
int SetScoreLine(lua_State* L);
int GetScoreLine(lua_State* L);

}  // namespace racingscript
