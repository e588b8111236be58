// Mission files: for a level already loaded, its checkpoints and the places
// enemies come from. A mission is the text file "Data\Levels\<name>" (the
// name as the script gives it, no extension added), one record a line,
// fields separated by blanks (a field in double quotes may hold blanks):
//
//   value first second third enemies bonus-chance bonuses    (checkpoints)
//   sources                                                  (the one line)
//   point group active value names                           (enemy sources)
//
// Lines before "sources" are checkpoints, lines after it enemy sources. A
// list of names is "name,count;name,count;...": each name takes the share
// [start, start + count) of a draw from 0..99, the shares following one
// another from 0 in list order. A source stands at the level's named point
// of its name (the origin for a name the level lacks) and is active unless
// its flag is exactly "0". Missing fields read as empty, malformed numbers
// as 0.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/data/PGameDataRecords.h"

using SPNamedPoints = CPNameHashMap<gfx::D3DXVECTOR3>;
using SPEnemySourceMap = CPNameHashMap<std::vector<SPEnemySource>>;

// The folder every mission file lies under.
constexpr char kMissionFolder[] = "Data\\Levels";

// The shares of a list of names.
std::vector<SPWeightedName> ParseWeightedList(const std::string& text);
// The first item whose share holds the draw (start <= draw < end), or null.
const SPWeightedName* FindWeightedName(const std::vector<SPWeightedName>& list, int32_t draw);
// Whether the source lies near the point: strictly between 25 and 40 units
// away, in three dimensions.
bool IsSourceNear(const SPEnemySource& source, const gfx::D3DXVECTOR3& point);
SPCheckPoint ParseCheckPointLine(const std::string& line);
// The source of a line, placed at its named point among `points` (none: no
// level, every source at the origin); `group` receives its group name.
SPEnemySource ParseEnemySourceLine(const std::string& line, const SPNamedPoints* points, std::string* group);

// Reads a whole mission text: the checkpoints replace `checkPoints`, the
// sources replace `enemySources`, each group in file order.
void ParseMission(const char* text, size_t size, const SPNamedPoints* points,
                  std::vector<SPCheckPoint>& checkPoints, SPEnemySourceMap& enemySources);

// Whether a script's mission name stays inside the missions folder: not
// empty, not absolute, no drive and no ".." step.
bool IsMissionNameInFolder(const std::string& name);
