// Script functions over the loaded mission: loading it, its checkpoints, and
// whether an enemy source of a group lies near the racer the camera follows.
#include <string>

#include "racing/data/PGameDataManager.h"
#include "racing/data/PMission.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PLevel.h"

namespace racingscript {

int LoadMissionInfo(lua_State* L) {
  const std::string name = StringArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->LoadMission(name);
  return 0;
}

int GetCheckPointsCount(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, data ? static_cast<double>(data->checkPoints.size()) : 0.0);
  return 1;
}

// The checkpoint's three numbers and its value; nothing for an index the
// mission does not have.
int GetCheckPointInfo(lua_State* L) {
  const int32_t index = IntArg(L, 1);
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr || index < 0 || static_cast<size_t>(index) >= data->checkPoints.size()) return 0;
  const SPCheckPoint& point = data->checkPoints[static_cast<size_t>(index)];
  for (int32_t number : point.numbers) PushNumber(L, number);
  PushNumber(L, point.value);
  return 4;
}

// (active, group): whether a source of the group with that active flag lies
// between 25 and 40 units (both excluded) from the followed racer. False
// without a level, a followed racer or such a group.
int IsEnemySourceNear(lua_State* L) {
  const bool active = BoolArg(L, 1);
  const std::string group = StringArg(L, 2);
  CPGameDataManager* data = GetGameDataManager();
  CPLevel* level = GetLevel();
  bool near = false;
  if (data && level && level->viewedRacer) {
    const gfx::D3DXVECTOR3 at = level->viewedRacer->GetPosition();
    if (const std::vector<SPEnemySource>* sources = data->enemySources.Find(group)) {
      for (const SPEnemySource& source : *sources) {
        if (source.active == active && IsSourceNear(source, at)) {
          near = true;
          break;
        }
      }
    }
  }
  PushBool(L, near);
  return 1;
}

}  // namespace racingscript
