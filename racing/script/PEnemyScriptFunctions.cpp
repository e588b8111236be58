// Script functions of the racers as friends and enemies: the nearest racer
// of a side, the radar, the health bar over a racer, where an enemy comes in
// and which one, picking with rays from the player and from the screen,
// pushing one side away, special abilities and mana, and damage, death and
// killing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PUtils.h"
#include "engine/scene/PBaseCamera.h"
#include "game/PEnemyDatabase.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/data/PMission.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

namespace racingscript {

namespace {

constexpr const char* kRacer = "racer";

// Enemies come in about this far from the followed racer: ahead of it at
// half the distance, or on the border of a square of this side around it.
// Nothing sets it; a fixed distance keeps the placement's draws defined.
constexpr float kSpawnDistance = 40.0f;
// Enemies stay this far inside the level's border.
constexpr float kSpawnMargin = 20.0f;
constexpr int kSpawnAttempts = 2;

// The radar: its centre 109 pixels left of the screen's right edge and 100
// down, 500 pixels for the level's larger side; dots left of its left edge
// or below its bottom are moved off the screen.
constexpr float kRadarRight = 109.0f;
constexpr float kRadarTop = 100.0f;
constexpr float kRadarScale = 500.0f;
constexpr float kRadarLeft = 205.0f;
constexpr float kRadarBottom = 200.0f;
constexpr float kRadarHidden = 50.0f;
constexpr float kQuarterTurn = 1.5707964f;

// Nobody is nearer than this.
constexpr float kNearestStart = 10000.0f;
constexpr size_t kOpponents = CPLevel::kOpponentSlots;
constexpr size_t kAllRacers = 20;

// The push that brakes a racer of the dark side against its own motion.
constexpr float kSidePush = 72.0f;
constexpr float kStillSquared = 0.000001f;

// Screen picking looks this far.
constexpr float kPickLength = 100000.0f;

// The health bar: out of sight it stands here, and its full length is 47
// pixels.
constexpr float kBarHidden = -100.0f;
constexpr float kBarPerDamage = 0.47001317f;

CPPlayer* RacerArg(lua_State* L, int index) {
  return ObjectArg<CPPlayer>(L, index, kRacer);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The racer the camera follows, or null (also without a level).
CPPlayer* ViewedRacer() {
  CPLevel* level = GetLevel();
  return level ? level->viewedRacer : nullptr;
}

// The level camera's first view, or null.
CPSmartPtr<CPPerspectiveCamera> LevelView(const CPLevel& level) {
  CPSmartPtr<CPCamera> camera = level.GetCamera();
  return camera ? camera->GetView() : nullptr;
}

// The racer the scripts mean by a car name.
std::string RacerNameOf(const std::string& carName) {
  static constexpr struct {
    const char* car;
    const char* racer;
  } kNames[] = {{"zil_130", "zil_130_"}, {"uaz_469", "uaz"},  {"gaz_z110", "gaz_3110_main"},
                {"audi_tt", "audi_tt"},  {"bmw_i745", "bmw"}, {"volk_t", "volswagen_toureg"}};
  for (const auto& entry : kNames)
    if (carName == entry.car) return entry.racer;
  return carName;
}

// The first computer racer of that name, or null.
CPPlayer* RacerNamed(const CPLevel& level, const std::string& racerName) {
  for (const auto& racer : level.racers)
    if (racer && racer->name == racerName) return racer.Get();
  return nullptr;
}

// A candidate of a side, the nearer one winning (a racer at the same
// distance as the one chosen before it wins too).
struct SPNearest {
  CPPlayer* racer = nullptr;
  float distance = kNearestStart;

  void Offer(CPPlayer* candidate, const D3DXVECTOR3& point, bool winsTies) {
    const float d = Distance(candidate->GetPosition(), point);
    if (d < distance || (winsTies && d == distance)) {
      racer = candidate;
      distance = d;
    }
  }
  int Push(lua_State* L) const {
    if (racer == nullptr) return 0;
    const D3DXVECTOR3 at = racer->GetPosition();
    PushNumber(L, at.x);
    PushNumber(L, at.y);
    PushNumber(L, at.z);
    PushObject(L, racer);
    PushNumber(L, distance);
    return 5;
  }
};

// Whether a radar key names a car of the viewer's side.
bool IsOfViewerSide(const std::string& key, const CPPlayer* viewer) {
  static const char* const kLumvard[] = {"gaz_3110_main", "uaz", "zil_130_"};
  static const char* const kGrenvard[] = {"audi_tt", "bmw", "volswagen_toureg"};
  if (viewer == nullptr) return false;
  if (viewer->HasFlag(RACER_LUMVARD))
    return std::find(std::begin(kLumvard), std::end(kLumvard), key) != std::end(kLumvard);
  if (viewer->HasFlag(RACER_GRENVARD))
    return std::find(std::begin(kGrenvard), std::end(kGrenvard), key) != std::end(kGrenvard);
  return false;
}

void PushHiddenBar(lua_State* L) {
  PushNumber(L, kBarHidden);
  PushNumber(L, kBarHidden);
  PushNumber(L, 0);
}

}  // namespace

// ---- Enemies -------------------------------------------------------------------

// (name): the enemy's values from the enemy database, in the order of its
// line (a number, a text, a number, two texts). A name the database does
// not hold is added with an empty record; without a database (the launcher
// makes none) every name answers as such a record.
int GetEnemyData(lua_State* L) {
  const std::string name = RequiredStringArg(L, 1);
  const SPEnemyData none;
  const SPEnemyData& data = g_pEnemyDatabase ? g_pEnemyDatabase->GetEnemyData(name) : none;
  PushNumber(L, data.value1);
  PushString(L, data.text2);
  PushNumber(L, data.value3);
  PushString(L, data.text4);
  PushString(L, data.text5);
  return 5;
}

// (name, number, number): kept for the scripts that call it.
int AddEnemy(lua_State* L) {
  StringArg(L, 1);
  FloatArg(L, 2);
  FloatArg(L, 3);
  return 0;
}

// (name, number, fixed, x, y): where an enemy comes in. Fixed placement
// (a string or number as the third argument) takes (x + 2, y + 2); else
// ahead of the followed racer while it moves, mostly, or on the border of
// the square around it. Two tries to land inside the level's area; the
// results are whether the last try did, and its X and Y. Nothing without a
// level.
int GetPositionForEnemy(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  const bool fixed = lua_isstring(L, 3) != 0;
  const float fixedX = FloatArg(L, 4), fixedY = FloatArg(L, 5);
  const CPPlayer* viewed = level->viewedRacer;
  const D3DXVECTOR3 at = viewed ? viewed->GetPosition() : D3DXVECTOR3(0, 0, 0);
  const float halfWidth = level->levelWidth / 2 - kSpawnMargin;
  const float halfHeight = level->levelHeight / 2 - kSpawnMargin;
  const float half = kSpawnDistance / 2;
  const int spread = static_cast<int>(kSpawnDistance / 4);
  const int side = static_cast<int>(kSpawnDistance);

  bool accepted = false;
  float x = 0, y = 0;
  for (int attempt = 0; attempt < kSpawnAttempts && !accepted; ++attempt) {
    if (fixed) {
      x = fixedX + 2;
      y = fixedY + 2;
    } else if (level->viewedSpeed > 2.0f && win::rand() % 5 != 0) {
      // Ahead: the racer drives towards its own -y.
      const D3DXVECTOR3 local(static_cast<float>(win::rand() % spread) - kSpawnDistance / 8, -half, 0);
      D3DXMATRIX turn;
      gfx::D3DXMatrixIdentity(&turn);
      if (viewed) {
        const gfx::D3DXQUATERNION rotation = viewed->GetRotation();
        gfx::D3DXMatrixRotationQuaternion(&turn, &rotation);
      }
      D3DXVECTOR3 v, unit;
      gfx::D3DXVec3TransformCoord(&v, &local, &turn);
      gfx::D3DXVec3Normalize(&unit, &v);
      x = at.x + unit.x * half;
      y = at.y + unit.y * half;
    } else {
      float dx, dy;
      if (win::rand() % 2 != 0) {
        dx = static_cast<float>(win::rand() % side) - half;
        dy = win::rand() % 2 != 0 ? -half : half;
      } else {
        dy = static_cast<float>(win::rand() % side) - half;
        dx = win::rand() % 2 != 0 ? -half : half;
      }
      x = at.x + dx;
      y = at.y + dy;
    }
    accepted = std::fabs(x) <= halfWidth && std::fabs(y) <= halfHeight;
  }
  PushBool(L, accepted);
  PushNumber(L, x);
  PushNumber(L, y);
  return 3;
}

// (checkpoint number, active): which enemy comes and from where. A source
// of the group named by the number, of that active flag and 25 to 40 units
// from the followed racer, gives a name from its list and its position
// (true); without one, the checkpoint's enemy list gives a name at the
// racer (false). Nothing without a level, a followed racer or the game
// data, or for a checkpoint the mission lacks when no source qualifies.
int GetEnemyType(lua_State* L) {
  const std::string group = StringArg(L, 1);
  const int64_t checkpoint = static_cast<int64_t>(IntArg(L, 1)) - 1;
  const bool wanted = BoolArg(L, 2);
  CPPlayer* viewed = ViewedRacer();
  CPGameDataManager* data = GetGameDataManager();
  if (viewed == nullptr || data == nullptr) return 0;
  const D3DXVECTOR3 at = viewed->GetPosition();

  std::vector<const SPEnemySource*> candidates;
  if (const std::vector<SPEnemySource>* sources = data->enemySources.Find(group)) {
    for (const SPEnemySource& source : *sources) {
      if (source.active == wanted && IsSourceNear(source, at)) candidates.push_back(&source);
    }
  }
  const SPWeightedName* chosen = nullptr;
  float x = at.x, y = at.y;
  if (!candidates.empty()) {
    const SPEnemySource& source = *candidates[static_cast<size_t>(win::rand()) % candidates.size()];
    chosen = FindWeightedName(source.names, win::rand() % 100);
    x = source.position[0];
    y = source.position[1];
  } else {
    if (checkpoint < 0 || static_cast<size_t>(checkpoint) >= data->checkPoints.size()) return 0;
    chosen = FindWeightedName(data->checkPoints[static_cast<size_t>(checkpoint)].enemies, win::rand() % 100);
  }
  PushString(L, chosen ? chosen->name : std::string());
  PushBool(L, !candidates.empty());
  PushNumber(L, x);
  PushNumber(L, y);
  return 4;
}

// ---- Racers of the two sides ------------------------------------------------------

// The number of computer racers; 0 without a level.
int GetAICount(lua_State* L) {
  CPLevel* level = GetLevel();
  PushNumber(L, level ? static_cast<double>(level->racers.size()) : 0.0);
  return 1;
}

// The radar: 3 x the number of racer positions, and a table of X, Y and
// the side flag for each, turned with the camera around the followed racer.
// Nothing without a level.
int GetAIPositions(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  CPGameDataManager* data = GetGameDataManager();
  const size_t count = data ? data->racerPositions.Size() : 0;
  const float scale = 1.0f / std::max(level->levelWidth, level->levelHeight);
  const CPPlayer* viewed = level->viewedRacer;
  const D3DXVECTOR3 at = viewed ? viewed->GetPosition() : D3DXVECTOR3(0, 0, 0);
  CPSmartPtr<CPCamera> camera = level->GetCamera();
  D3DXMATRIX turn;
  gfx::D3DXMatrixRotationZ(&turn, (camera ? camera->GetHeading() : 0.0f) - kQuarterTurn);
  const float width = static_cast<float>(cfg::screenWidth);

  PushNumber(L, 3.0 * static_cast<double>(count));
  lua_newtable(L);
  if (data == nullptr) return 2;
  int k = 1;
  for (const auto& [key, position] : data->racerPositions) {
    const D3DXVECTOR3 offset(position.first - at.x, -(position.second - at.y), 0);
    D3DXVECTOR3 v;
    gfx::D3DXVec3TransformCoord(&v, &offset, &turn);
    float x = width - kRadarRight + v.x * scale * kRadarScale;
    const float y = v.y * scale * kRadarScale + kRadarTop;
    if (x < width - kRadarLeft || y > kRadarBottom) x = width + kRadarHidden;
    const double values[] = {x, y};
    for (double value : values) {
      PushNumber(L, k++);
      PushNumber(L, value);
      lua_settable(L, -3);
    }
    PushNumber(L, k++);
    PushBool(L, IsOfViewerSide(key, viewed));
    lua_settable(L, -3);
  }
  return 2;
}

// (x, y, z, [all]): the nearest light racer among the first five computer
// racers (twenty, neutral ones too, with `all`) that are not wrecked, then
// the followed racer when it is of the side and strictly nearer. Its
// position, itself and the distance; nothing without a level or a racer
// within 10000.
int GetNearestLumvardPlayer(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  const D3DXVECTOR3 point = Vector3Arg(L, 1);
  const bool all = BoolArg(L, 4);
  SPNearest nearest;
  const size_t count = std::min(all ? kAllRacers : kOpponents, level->racers.size());
  for (size_t i = 0; i < count; ++i) {
    CPPlayer* racer = level->racers[i].Get();
    if (racer == nullptr) continue;
    const bool light = racer->HasFlag(RACER_LUMVARD) && racer->damage < CPPlayer::kWreckDamage;
    if (light || (all && racer->HasFlag(RACER_NEUTRAL))) nearest.Offer(racer, point, true);
  }
  if (level->viewedRacer && level->viewedRacer->HasFlag(RACER_LUMVARD))
    nearest.Offer(level->viewedRacer, point, false);
  return nearest.Push(L);
}

// (x, y, z): the same for the dark side, wrecked racers included.
int GetNearestGrenvardPlayer(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  const D3DXVECTOR3 point = Vector3Arg(L, 1);
  SPNearest nearest;
  const size_t count = std::min(kOpponents, level->racers.size());
  for (size_t i = 0; i < count; ++i) {
    CPPlayer* racer = level->racers[i].Get();
    if (racer && racer->HasFlag(RACER_GRENVARD)) nearest.Offer(racer, point, true);
  }
  if (level->viewedRacer && level->viewedRacer->HasFlag(RACER_GRENVARD))
    nearest.Offer(level->viewedRacer, point, false);
  return nearest.Push(L);
}

// (x, y, z, radius): every dark racer (the followed one, then the first
// five computer racers) within the radius in the ground plane is pushed
// against its own motion.
int CheckIntersection(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  const float x = FloatArg(L, 1), y = FloatArg(L, 2), radius = FloatArg(L, 4);
  auto push = [&](CPPlayer* racer) {
    if (racer == nullptr || !racer->HasFlag(RACER_GRENVARD)) return;
    const D3DXVECTOR3 at = racer->GetPosition();
    if ((x - at.x) * (x - at.x) + (y - at.y) * (y - at.y) > radius * radius) return;
    const D3DXVECTOR4 velocity = racer->GetCarVector();
    D3DXVECTOR3 v(velocity.x, velocity.y, velocity.z);
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    v = squared < kStillSquared ? D3DXVECTOR3(0, 0, 0) : v / std::sqrt(squared);
    racer->ApplyImpulse(at, v * -kSidePush);
  };
  push(level->viewedRacer);
  const size_t count = std::min(kOpponents, level->racers.size());
  for (size_t i = 0; i < count; ++i) push(level->racers[i].Get());
  return 0;
}

// ---- Picking -------------------------------------------------------------------------

// (origin x, y, z, vector x, y, z): whether the segment from the player
// runs free; the whole vector when it does, its unit direction when not
// (and without a level). A zero vector has no direction: it runs free as
// long as there is a level.
int CrossPlayerRay(lua_State* L) {
  const D3DXVECTOR3 origin = Vector3Arg(L, 1);
  const D3DXVECTOR3 vector = Vector3Arg(L, 4);
  const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
  const D3DXVECTOR3 unit = length > 0.0f ? vector / length : D3DXVECTOR3(0, 0, 0);
  bool free = false;
  if (CPLevel* level = GetLevel()) {
    CPRayQuery query;
    query.origin = origin;
    query.direction = unit;
    query.distance = length;
    D3DXVECTOR3 hitPoint;
    free = !level->CrossPlayerRay(query, hitPoint);
  }
  const D3DXVECTOR3 result = free ? unit * length : unit;
  PushBool(L, free);
  PushNumber(L, result.x);
  PushNumber(L, result.y);
  PushNumber(L, result.z);
  return 4;
}

// (screen x, screen y as fractions from the top left): what the ray from
// the camera through that point hits (and its root object), and where the
// ray meets the ground plane z = 0. False, no object and 0, 0 without a
// level or camera; a ray parallel to the ground meets it under the eye.
int CrossInterfaceRay(lua_State* L) {
  const float sx = FloatArg(L, 1), sy = FloatArg(L, 2);
  CPLevel* level = GetLevel();
  CPSmartPtr<CPPerspectiveCamera> view = level ? LevelView(*level) : nullptr;
  bool hit = false;
  CPSmartPtr<CPGameObject> root;
  float x = 0, y = 0;
  if (view) {
    const D3DXVECTOR4 screen(2 * sx - 1, 1 - 2 * sy, 1, 1);
    D3DXVECTOR4 far;
    gfx::D3DXVec4Transform(&far, &screen, &view->GetViewProjectionInverse());
    const D3DXVECTOR3 eye = view->m_vEye;
    const D3DXVECTOR3 towards(far.x / far.w - eye.x, far.y / far.w - eye.y, far.z / far.w - eye.z);
    D3DXVECTOR3 direction;
    gfx::D3DXVec3Normalize(&direction, &towards);
    CPRayQuery query;
    query.origin = eye;
    query.direction = direction;
    query.distance = kPickLength;
    D3DXVECTOR3 hitPoint;
    hit = level->CrossInterfaceRay(query, hitPoint);
    if (hit) root = query.hitRoot;
    x = eye.x;
    y = eye.y;
    if (direction.z != 0.0f) {
      x -= direction.x * eye.z / direction.z;
      y -= direction.y * eye.z / direction.z;
    }
  }
  PushBool(L, hit);
  PushObject(L, root.Get());
  PushNumber(L, x);
  PushNumber(L, y);
  PushNumber(L, 0);
  return 5;
}

// (racer): the screen point of the top left of the racer's box and the
// length of its health bar; -100, -100, 0 for no racer or one out of the
// camera's sight. Nothing without a level.
int GetHelthBarCoord(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  CPPlayer* racer = RacerArg(L, 1);
  CPSmartPtr<CPPerspectiveCamera> view = LevelView(*level);
  if (racer == nullptr || !view) {
    PushHiddenBar(L);
    return 3;
  }
  const D3DXVECTOR3 eye = view->m_vEye;
  const D3DXVECTOR3 ahead = view->m_vTarget - eye, toRacer = racer->GetPosition() - eye;
  D3DXVECTOR3 a, b;
  gfx::D3DXVec3Normalize(&a, &ahead);
  gfx::D3DXVec3Normalize(&b, &toRacer);
  if (SafeAcos(gfx::D3DXVec3Dot(&a, &b)) > view->m_fFieldOfView) {
    PushHiddenBar(L);
    return 3;
  }
  // The box's corners stand in level coordinates.
  const CPObb& box = racer->GetMainBox();
  float minX = 0, minY = 0;
  for (int i = 0; i < 8; ++i) {
    const D3DXVECTOR4& c = box.GetCorner(i);
    const D3DXVECTOR4 corner(c.x, c.y, c.z, 1);
    D3DXVECTOR4 w;
    gfx::D3DXVec4Transform(&w, &corner, &view->GetViewProjection());
    const float sx = w.x / w.w, sy = -(w.y / w.w);
    minX = i == 0 ? sx : std::min(minX, sx);
    minY = i == 0 ? sy : std::min(minY, sy);
  }
  PushNumber(L, (minX + 1) * static_cast<float>(cfg::screenWidth) * 0.5f);
  PushNumber(L, (minY + 1) * static_cast<float>(cfg::screenHeight) * 0.5f);
  PushNumber(L, (CPPlayer::kWreckDamage - racer->damage) * kBarPerDamage);
  return 3;
}

// ---- Abilities and mana ------------------------------------------------------------------

// The followed racer's abilities and their maximum; nothing without it.
int ActivateAbilities(lua_State* L) {
  CPPlayer* viewed = ViewedRacer();
  if (viewed == nullptr) return 0;
  CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, viewed->abilities);
  PushNumber(L, data ? data->maxAbilityCount : 0);
  return 2;
}

// (racer): its abilities; nothing for no racer.
int ActivateAbilitiesAI(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  if (racer == nullptr) return 0;
  PushNumber(L, racer->abilities);
  return 1;
}

// (count): the followed racer's abilities.
int SetAbilitiesCount(lua_State* L) {
  const int32_t count = IntArg(L, 1);
  if (CPPlayer* viewed = ViewedRacer()) viewed->abilities = count;
  return 0;
}

// (racer, count).
int SetAbilitiesCountAI(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const int32_t count = IntArg(L, 2);
  if (racer) racer->abilities = count;
  return 0;
}

int SetMaxAbilityCount(lua_State* L) {
  const int32_t count = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->maxAbilityCount = count;
  return 0;
}

int GetPlayerMana(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, data ? data->playerMana : 0);
  return 1;
}

int SetPlayerMana(lua_State* L) {
  const int32_t mana = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->playerMana = mana;
  return 0;
}

// ---- Damage and death ------------------------------------------------------------------------

// The followed racer's damage in percent; nothing without it.
int GetPlayerDamage(lua_State* L) {
  CPPlayer* viewed = ViewedRacer();
  if (viewed == nullptr) return 0;
  PushNumber(L, viewed->damage);
  return 1;
}

// (car name): the damage of the computer racer of that car; 0 for none,
// nothing without a level.
int GetAIDamage(lua_State* L) {
  const std::string name = RacerNameOf(StringArg(L, 1));
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  const CPPlayer* racer = RacerNamed(*level, name);
  PushNumber(L, racer ? racer->damage : 0.0f);
  return 1;
}

// ([car name]): whether the followed racer, or the computer racer of that
// car (else the followed racer when it drives that car), is wrecked.
// Nothing without a level.
int IsPlayerDead(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  const CPPlayer* viewed = level->viewedRacer;
  const CPPlayer* racer = viewed;
  if (!lua_isnoneornil(L, 1)) {
    const std::string name = RacerNameOf(StringArg(L, 1));
    racer = RacerNamed(*level, name);
    if (racer == nullptr && viewed && viewed->name == name) racer = viewed;
  }
  PushBool(L, racer && racer->damage >= CPPlayer::kWreckDamage);
  return 1;
}

// Whether the followed racer has stopped for good; true without a level.
int IsDead(lua_State* L) {
  CPPlayer* viewed = ViewedRacer();
  PushBool(L, viewed == nullptr || viewed->wrecked);
  return 1;
}

// Whether the race is lost: the game is over or the player's defeat was
// announced. False without a level.
int IsDamageMsg(lua_State* L) {
  CPLevel* level = GetLevel();
  bool lost = false;
  if (level) lost = level->gameOver || (level->player && level->player->defeatAnnounced);
  PushBool(L, lost);
  return 1;
}

// (racer, amount): the racer's TakeDamage; true for anything that is not a
// racer.
int DamagePlayer(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const float amount = FloatArg(L, 2);
  PushBool(L, racer ? racer->TakeDamage(amount) : true);
  return 1;
}

// (racer): takes it out of the race world.
int KillPlayer(lua_State* L) {
  if (CPPlayer* racer = RacerArg(L, 1)) racer->Kill();
  return 0;
}

}  // namespace racingscript
