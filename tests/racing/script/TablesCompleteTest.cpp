// The racing game's two tables are complete: each holds exactly its names of
// the index below, in order, the names that share one function share it,
// every other name has its own, and a script state sees one global per
// distinct name, which reaches the function its name's last entry holds.
// ("SetCursor" and "GetWindowPosition" stand in both tables with one
// function, so they cannot show which table wins; RacingScriptTablesTest's
// later-table case does.)
#include <gmock/gmock.h>

#include <lua.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "racing/script/PRacingScriptFunctions.h"

namespace {

// One family's names in table order; a name of the race table is marked.
struct Entry {
  // race defaults to false, which puts the name in the main table.
  const char* name;
  bool race = false;
};
// Marks the race entries, so such an entry reads {"Name", kRace}.
constexpr bool kRace = true;

// The index of every racing script function, family by family. The main
// table holds the unmarked names, the race table the marked ones, each in
// this order.
const std::vector<std::vector<Entry>> kIndex = {
    // Functions that do nothing
    {{"SetBrightness"}, {"DumpAIInfo"}, {"CreateArrow"}, {"DrawArrow"}},
    // Level and race
    {{"SetKills"},
     {"InitPlayer"},
     {"ClearTimer"},
     {"InitLevel"},
     {"StartLevel"},
     {"StopLevel"},
     {"DeleteLevel"},
     {"SetLevelTime"},
     {"GetCurrentMission"},
     {"SetCurrentMission"},
     {"ChangeCheckpointPosition"},
     {"SetPlayersPanel"},
     {"GetRoundsNumber"},
     {"GetCurrentRound"},
     {"SetNumRounds"},
     {"UpdateRoundsTime"},
     {"GetTime"},
     {"GetLevelSize"},
     {"ClearLevelTimers"},
     {"SetUpdateTime"},
     {"SetPlayerType"},
     {"GetNumRacesPassed"},
     {"SetNumRacesPassed"},
     {"GetCurrentRace"},
     {"SetCurrentRace"},
     {"SetRoundTime"},
     {"GetRoundTime"},
     {"SetLevelStarted"},
     {"GetFullTime"},
     {"IsRaceStarted"},
     {"IsWeather"},
     {"SetLevelTransportCount"},
     {"InitWarning"},
     {"SetReversed"},
     {"IsLevelStarted"},
     {"SetPlaceToFinish"},
     {"GetTimeBest"},
     {"GetCheckpointTime"},
     {"GetPoints"},
     {"SetPoints"},
     {"IsSingleMode"},
     {"IsTimeMode"},
     {"GetBestTimeAttack"},
     {"GetTimeAttack"},
     {"UpdateScore", kRace},
     {"UpdateTime", kRace},
     {"ShowCheckPoint", kRace},
     {"StopGlobalTimer", kRace},
     {"StartGlobalTimer", kRace},
     {"ClearGlobalTimer", kRace}},
    // Racers
    {{"SetPlayerName"},
     {"GetPlayerName"},
     {"PlayerApplyImpulse"},
     {"PlayerNitro"},
     {"SetTemp"},
     {"GetPlayerSpeed"},
     {"SetCarParams"},
     {"GetPlayerPosition"},
     {"IsPlayerMoveForward"},
     {"GetPlayerSplineAngle"},
     {"StopPlayerCar"},
     {"GetPlayerDirection"},
     {"GetPlayerMass"},
     {"LockPlayers"},
     {"LockPlayer"},
     {"ThrowPlayer"},
     {"ApplyImpulse"},
     {"SetTimeBonus"},
     {"Pup"},
     {"Pdown"},
     {"Pleft"},
     {"Pright"},
     {"GetObjectSpeed"},
     {"GetTemp"},
     {"IsPlayerMovingBackwards"},
     {"IsInGloom"},
     {"GetPlayerSlide"},
     {"GetNitro"},
     {"IsNitro"},
     {"SetBrake", kRace},
     {"Jump", kRace},
     {"EngineState", kRace},
     {"GetPlayerSpeedAI", kRace},
     {"PlayerNitroAI", kRace},
     {"GetPlayerDirectionAI", kRace},
     {"Spawn", kRace}},
    // AI, enemies and damage
    {{"GetAICount"},
     {"GetEnemyData"},
     {"CrossPlayerRay"},
     {"CrossInterfaceRay"},
     {"AddEnemy"},
     {"GetPositionForEnemy"},
     {"GetEnemyType"},
     {"ActivateAbilities"},
     {"GetAIPositions"},
     {"SetAbilitiesCount"},
     {"CheckIntersection"},
     {"GetNearestLumvardPlayer"},
     {"GetNearestGrenvardPlayer"},
     {"GetPlayerDamage"},
     {"GetAIDamage"},
     {"SetMaxAbilityCount"},
     {"GetPlayerMana"},
     {"SetPlayerMana"},
     {"IsPlayerDead"},
     {"GetHelthBarCoord"},
     {"IsDead"},
     {"IsDamageMsg"},
     {"KillPlayer", kRace},
     {"DamagePlayer", kRace},
     {"ActivateAbilitiesAI", kRace},
     {"SetAbilitiesCountAI", kRace}},
    // Weapons, shots and bonuses
    {{"Shot"},
     {"SetWeaponPos"},
     {"SetBonus"},
     {"SmartBomb"},
     {"Explosion"},
     {"AddBonus"},
     {"EraseBonus"},
     {"GetBonusList"},
     {"DirectionalExplosion"},
     {"StartLighting"},
     {"UpdateTrasser"},
     {"DrawLine"},
     {"GetBonusesCount"},
     {"ClearBonuses"},
     {"IsLightLeft"},
     {"IsDarkLeft"},
     {"PlayerShot", kRace},
     {"SetShot", kRace},
     {"SetMineShot", kRace},
     {"SetCurrentWeapon", kRace},
     {"SetPrevWeapon", kRace},
     {"SetNextWeapon", kRace}},
    // Scene objects and track paths
    {{"SetPosition"},
     {"GetPosition"},
     {"SetRotation"},
     {"GetBBoxInfo"},
     {"CheckVisible"},
     {"GetSplineLinePoint"},
     {"GetSplineLineCount"},
     {"GetClosestLineCenter"},
     {"Clone"},
     {"IsRigid", kRace},
     {"StartAnimation", kRace},
     {"FindObject", kRace},
     {"SetObjectVisible", kRace}},
    // Interface
    {{"UpdateInterface"},
     {"CreateInterface"},
     {"ActivateInterface"},
     {"DeactivateInterface"},
     {"SetWindowVisible"},
     {"SetWindowPosition"},
     {"GetWindowPosition"},
     {"SetText"},
     {"SetTextString"},
     {"UpdateInterfaceBuffers"},
     {"SetWindowPositionShop"},
     {"GetMouse"},
     {"SetMouse"},
     {"SetCursor"},
     {"IMenuRight"},
     {"IMenuLeft"},
     {"SetEditBoxText"},
     {"EditBoxTextLength"},
     {"EditBoxProcessKey"},
     {"GetEditBoxText"},
     {"SetFont"},
     {"SetFontString"},
     {"DeselectCurrentButton"},
     {"SilentActivateInterface"},
     {"SetWindowSize"},
     {"GetTextPosition"},
     {"SetTextPosition"},
     {"SetCursor", kRace},
     {"GetCursor", kRace},
     {"GetWindowPosition", kRace}},
    // Race interface
    {{"InitGameInterface", kRace}, {"UpdateGameInterface", kRace}},
    // Race camera, light and display
    {{"ChangeGameCamera"},
     {"SetFOV"},
     {"SetMotionBlur"},
     {"SetCamera"},
     {"SetDefaultCamera"},
     {"SetCameraPos"},
     {"SetCameraZAngle"},
     {"GetBrightness"},
     {"GetCurrentResolution"},
     {"GetCameraPositions"},
     {"GetCameraZAngle"},
     {"GetLight"},
     {"SetLight"},
     {"SetLensFlare"},
     {"GetTextureSize"},
     {"SetRadialBlur", kRace},
     {"SetCameraPlayer", kRace},
     {"SetLightCoeff", kRace},
     {"GetCameraPlayer", kRace},
     {"GetFov1", kRace},
     {"GetFov2", kRace}},
    // Save slots
    {{"SaveGame"}, {"LoadGame"}, {"GetSaves"}, {"DeleteSave"}, {"NewPlayer"}},
    // Best-lap tables
    {{"GetRecords"},
     {"CheckPlayerRecords"},
     {"SaveScore"},
     {"AddScore", kRace},
     {"GetScore", kRace},
     {"IsInTable", kRace},
     {"SetScoreLine", kRace},
     {"GetScoreLine", kRace}},
    // Mission files
    {{"LoadMissionInfo"}, {"GetCheckPointInfo"}, {"IsEnemySourceNear"}, {"GetCheckPointsCount"}},
    // Shop and items
    {{"GetWeaponInfo"},
     {"GetMineInfo"},
     {"GetSuperWeaponInfo"},
     {"GetBumperInfo"},
     {"GetEquipmentInfo"},
     {"GetArmorInfo"},
     {"GetEngineInfo"},
     {"GetWeaponNames"},
     {"GetMineNames"},
     {"GetSuperWeaponNames"},
     {"GetBumperNames"},
     {"GetEquipmentNames"},
     {"GetArmorNames"},
     {"GetEngineNames"},
     {"GetCarInfo"},
     {"SetCarInfo"},
     {"SetMoney"},
     {"GetMoney"},
     {"IsValidGameDataName"},
     {"CommitCarSettings"},
     {"AutoSetting"},
     {"GetActiveCar"},
     {"GetRealCarInfo", kRace}},
    // Sound, music and video
    {{"PlaySpecialSound3D"},
     {"PlaySpecialSound"},
     {"StopSounds"},
     {"PlayMusicNoLoop"},
     {"GetSoundVolume"},
     {"SetSoundVolume"},
     {"GetMusicVolume"},
     {"SetMusicVolume"},
     {"GetMusicName"},
     {"UpdateSoundPosition"},
     {"StopSpecialSound"},
     {"IsSpecialSoundPlaying"},
     {"StopPlayingMusic"},
     {"PlayVideo", kRace},
     {"PlayVideoNoSound", kRace},
     {"PlayVideo1", kRace},
     {"StopVideo", kRace},
     {"StopVideo1", kRace}},
    // Settings, actions and system
    {{"StopScript"},
     {"SetActions"},
     {"SaveLog"},
     {"GetActionNames"},
     {"SetAssignKey"},
     {"SetAction"},
     {"SetDifficulty"},
     {"GetDifficult"},
     {"SaveActions"},
     {"LoadActions"},
     {"SetProfileName"},
     {"GetProfileName"},
     {"ClearGameData"},
     {"UpdateActions"},
     {"IsFileExists"},
     {"GoURL"},
     {"GoURLlink"},
     {"SetDifficult", kRace},
     {"GetDifficulty", kRace}},
};

// The names that share one function.
const std::vector<std::vector<std::string>> kSharedFunctions = {
    {"SetBrightness", "DumpAIInfo", "CreateArrow", "DrawArrow"},
    {"ClearTimer", "ClearGlobalTimer"},
    {"GetCurrentMission", "GetCurrentRace"},
    {"SetCurrentMission", "SetCurrentRace"}};

// Keeps the index's order across families, picking the entries whose mark equals race: 230
// unmarked and 51 marked.
std::vector<std::string> IndexNames(bool race) {
  std::vector<std::string> names;
  for (const auto& family : kIndex)
    for (const Entry& entry : family)
      if (entry.race == race) names.push_back(entry.name);
  return names;
}

// Reads a table up to the entry whose name is null, which ends it.
std::vector<std::string> TableNames(const SPScriptFunction* table) {
  std::vector<std::string> names;
  for (; table->name != nullptr; ++table) names.push_back(table->name);
  return names;
}

// Each name's function as a script reaches it: the later table's.
std::map<std::string, lua_CFunction> Reached() {
  // The main table is read first and the race table second, so for a name in both, the race
  // table's function is kept.
  std::map<std::string, lua_CFunction> reached;
  for (const SPScriptFunction* table : {g_RacingMainScriptFunctions, g_RacingRaceScriptFunctions})
    for (; table->name != nullptr; ++table) reached[table->name] = table->function;
  return reached;
}

// The names an index holds that a table lacks, and those it has that the
// index does not, for the failure message.
std::string Difference(const std::vector<std::string>& index, const std::vector<std::string>& table) {
  // The multisets serve only as lookups. Names present in both lists but in another order or
  // repeated give no text, which leaves the failure to the vector comparison alone.
  std::string text;
  const std::multiset<std::string> has(table.begin(), table.end());
  const std::multiset<std::string> wants(index.begin(), index.end());
  for (const std::string& name : index)
    if (!has.count(name)) text += " missing " + name + ";";
  for (const std::string& name : table)
    if (!wants.count(name)) text += " not in the index " + name + ";";
  return text;
}

// 230 main and 51 race entries make 281, two more than the 279 distinct names, because SetCursor
// and GetWindowPosition stand in both tables.
TEST(RacingTablesComplete, EachTableHoldsExactlyItsNamesOfTheIndexInOrder) {
  ASSERT_EQ(IndexNames(false).size(), 230u);
  ASSERT_EQ(IndexNames(kRace).size(), 51u);
  // Comparing whole vectors checks the names and their order at once.
  EXPECT_EQ(TableNames(g_RacingMainScriptFunctions), IndexNames(false))
      << Difference(IndexNames(false), TableNames(g_RacingMainScriptFunctions));
  EXPECT_EQ(TableNames(g_RacingRaceScriptFunctions), IndexNames(kRace))
      << Difference(IndexNames(kRace), TableNames(g_RacingRaceScriptFunctions));
  // Every entry of both tables must also carry a function.
  for (const SPScriptFunction* table : {g_RacingMainScriptFunctions, g_RacingRaceScriptFunctions})
    for (; table->name != nullptr; ++table) EXPECT_NE(table->function, nullptr) << table->name;
}

// First, every name of a group must reach the function of its group's first name. Then a name that
// shares a function with another name must be in the same group.
TEST(RacingTablesComplete, SharedNamesShareOneFunctionAndEveryOtherNameHasItsOwn) {
  const std::map<std::string, lua_CFunction> reached = Reached();
  std::map<std::string, size_t> group;
  for (size_t g = 0; g < kSharedFunctions.size(); ++g) {
    for (const std::string& name : kSharedFunctions[g]) {
      group[name] = g;
      ASSERT_TRUE(reached.count(name)) << name;
      EXPECT_EQ(reached.at(name), reached.at(kSharedFunctions[g][0])) << name;
    }
  }
  // owner keeps the first name seen for each function, in the map's alphabetical order. emplace
  // fails for a later name with the same function, which is then checked against that first one.
  // For example, ClearGlobalTimer comes first, and ClearTimer then finds it; both are in group 1.
  std::map<lua_CFunction, std::string> owner;
  for (const auto& [name, function] : reached) {
    const auto [at, fresh] = owner.emplace(function, name);
    if (fresh) continue;
    const bool shared = group.count(name) && group.count(at->second) && group[name] == group[at->second];
    EXPECT_TRUE(shared) << name << " has the function of " << at->second;
  }
}

// The host function of the global on the top of the stack: the script host
// registers each one as a guard with the function as its upvalue.
lua_CFunction HostFunction(lua_State* L) {
  // A Lua function, or a C function without upvalues, gives null. Otherwise upvalue 1 is pushed
  // and read as userdata.
  if (!lua_iscfunction(L, -1) || lua_getupvalue(L, -1, 1) == nullptr) return nullptr;
  auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
  // Pops the upvalue, so the value lua_next left stays on top for the caller's pop.
  lua_pop(L, 1);
  return function;
}

// This runs through lua_cpcall, so an error while registering shows as a nonzero result. The race
// table is registered second, so its functions win for names in both.
int RegisterRacingTables(lua_State* L) {
  RegisterScriptFunctions(L, g_RacingMainScriptFunctions);
  RegisterScriptFunctions(L, g_RacingRaceScriptFunctions);
  return 0;
}

TEST(RacingTablesComplete, AScriptStateSees279GlobalsEachReachingItsNamesLastFunction) {
  lua_State* L = luaL_newstate();
  // luaL_newstate opens no standard libraries, so after registration the globals hold only what
  // the two tables add.
  ASSERT_EQ(lua_cpcall(L, RegisterRacingTables, nullptr), 0);
  std::map<std::string, lua_CFunction> globals;
  // lua_next walks the globals starting from nil. Each turn pushes a key and a value, and popping
  // the value keeps the key for the next turn.
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // Only string keys are read, since lua_tostring on another key type would convert it in place
    // and break lua_next.
    if (lua_type(L, -2) == LUA_TSTRING) globals[lua_tostring(L, -2)] = HostFunction(L);
    lua_pop(L, 1);
  }
  // The state is closed before the checks, so no failing assertion below leaves it open.
  lua_close(L);

  std::set<std::string> indexNames;
  for (const auto& family : kIndex)
    for (const Entry& entry : family) indexNames.insert(entry.name);
  // 279 distinct names: 281 entries, less the two names that stand in both tables.
  EXPECT_EQ(indexNames.size(), 279u);
  EXPECT_EQ(globals.size(), 279u);
  for (const std::string& name : indexNames) EXPECT_TRUE(globals.count(name)) << name;
  // Each global's function must be the one the later table holds for its name, the same as Reached
  // gives.
  for (const auto& [name, function] : Reached()) EXPECT_EQ(globals[name], function) << name;
}

}  // namespace
