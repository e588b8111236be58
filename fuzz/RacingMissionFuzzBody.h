// The body of the mission file's fuzz target, shared with the test that
// replays its kept inputs. It stops the program (abort) when a promise of
// the mission reader is broken: every list of names tiles its shares from 0
// in order, and a mission read from a file is the mission read from its
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "platform/win/Files.h"
#include "racing/data/PGameDataManager.h"
#include "racing/data/PMission.h"

namespace fuzzbody {

inline void CheckShares(const std::vector<SPWeightedName>& list) {
  int32_t end = 0;
  for (const SPWeightedName& item : list) {
    if (item.start != end) std::abort();
    end = item.end;
  }
}

inline bool SameNames(const std::vector<SPWeightedName>& a, const std::vector<SPWeightedName>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].start != b[i].start || a[i].end != b[i].end) return false;
  return true;
}

inline void RacingMissionFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  SPNamedPoints points;
  points["start"] = gfx::D3DXVECTOR3(1, 2, 3);
  std::vector<SPCheckPoint> checkPoints;
  SPEnemySourceMap sources;
  ParseMission(reinterpret_cast<const char*>(data), size, &points, checkPoints, sources);
  for (const SPCheckPoint& point : checkPoints) {
    CheckShares(point.enemies);
    CheckShares(point.bonuses);
  }
  for (const auto& group : sources)
    for (const SPEnemySource& source : group.second) CheckShares(source.names);

  // The same bytes as a file give the same checkpoints.
  if (!win::CreateDirectories("Data/Levels")) return;
  FILE* f = win::OpenFile("Data/Levels/fuzz.mis", "wb");
  if (!f) return;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return;
  win::ClearPathCache();
  CPGameDataManager game;
  game.LoadMission("fuzz.mis");
  if (game.checkPoints.size() != checkPoints.size()) std::abort();
  for (size_t i = 0; i < checkPoints.size(); ++i)
    if (!SameNames(game.checkPoints[i].enemies, checkPoints[i].enemies) ||
        !SameNames(game.checkPoints[i].bonuses, checkPoints[i].bonuses))
      std::abort();
}

}  // namespace fuzzbody
