/*
 * Defines the C functions the shooter's Lua scripts call, collected by name in
 * g_ShooterScriptFunctions, which ends with a null pair. Each reads its arguments from the Lua
 * stack, then acts on a global subsystem (level, weapons, audio, particles, interface, game data).
 * When that subsystem pointer is null, it does nothing or pushes a default. Object arguments go
 * through ObjectArg, which checks that the address is a live CPObject of the right class before
 * the object is used. Several random effects draw from one shared sequence, so the order of their
 * draws fixes the sparks a given seed produces.
 */
#include "game/PShooterScriptFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/PGameObject.h"
#include "engine/input/NInput.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptArgs.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "game/PEnemyDatabase.h"
#include "game/PGameData.h"
#include "game/PLevel.h"
#include "game/PStarField.h"
#include "game/PWeaponsSystem.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/win/Random.h"

namespace {

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using namespace scriptargs;

// 2 pi, used for random angles and to wrap heading differences in RotateToPlayer.
constexpr float kTwoPi = 6.2831853f;
// Cap for AddLife. It matches the three "lifes" gauges that UpdateGameInterface sets.
constexpr int kMaxLives = 3;

// ---- Reading arguments -------------------------------------------------------

// An object of class T: null for a value that is no userdata (or a null
// one); a script error for a userdata that is no live T, so a freed or
// made-up address is never followed.
template <class T>
T* ObjectArg(lua_State* L, int index, const char* expected) {
  const int type = lua_type(L, index);
  if (type != LUA_TLIGHTUSERDATA && type != LUA_TUSERDATA) return nullptr;
  void* address = lua_touserdata(L, index);
  if (address == nullptr) return nullptr;
  T* object = CPObject::IsLive(address) ? dynamic_cast<T*>(static_cast<CPObject*>(address)) : nullptr;
  // luaL_argerror raises a Lua error and does not return, so callers only ever get a live object
  // or null.
  if (object == nullptr) luaL_argerror(L, index, expected);
  return object;
}

CPGameObject* GameObjectArg(lua_State* L, int index) {
  return ObjectArg<CPGameObject>(L, index, "game object expected");
}

CPInterface* InterfaceArg(lua_State* L, int index) {
  return ObjectArg<CPInterface>(L, index, "interface expected");
}

// A name that may be left out: false for anything but a string or a number.
bool NameArg(lua_State* L, int index, std::string& out) {
  if (!lua_isstring(L, index)) return false;
  out = LooseString(L, index);
  return true;
}

int32_t IntArg(lua_State* L, int index) {
  // lua_tonumber yields 0 for a missing or non-numeric argument, so an omitted integer becomes 0.
  return TruncateToInt(lua_tonumber(L, index));
}

// The next value of the program's random sequence in 0 ... 1.
float Random01() {
  return static_cast<float>(win::rand()) / 32767.0f;
}

D3DXVECTOR3 WorldPosition(const CPGameObject& object) {
  const D3DXMATRIX& m = object.worldMatrix;
  // In this row-vector layout the fourth row holds the translation, which is the object's position
  // in the world.
  return D3DXVECTOR3(m._41, m._42, m._43);
}

void Emit(std::string_view kind, const SPParticleEmission& emission) {
  if (g_pParticles) g_pParticles->Emit(kind, emission);
}

// A unit vector in a random direction: the x axis of a random rotation,
// whose three angles are drawn roll first, then pitch, then yaw.
D3DXVECTOR3 RandomDirection() {
  const float roll = kTwoPi * Random01();
  const float pitch = kTwoPi * Random01();
  const float yaw = kTwoPi * Random01();
  D3DXMATRIX rotation;
  // D3DXMatrixRotationYawPitchRoll takes its angles as yaw, pitch, roll, the reverse of the order
  // they are drawn in.
  gfx::D3DXMatrixRotationYawPitchRoll(&rotation, yaw, pitch, roll);
  const D3DXVECTOR3 axis(1, 0, 0);
  D3DXVECTOR3 direction;
  // The transformed x axis is the rotation's first row, so its length is 1 and no normalising is
  // needed.
  gfx::D3DXVec3TransformCoord(&direction, &axis, &rotation);
  return direction;
}

// One spark of a burst at the position: its lifetime is drawn before its
// direction.
void EmitSpark(const char* kind, const D3DXVECTOR3& position) {
  SPParticleEmission emission{};
  emission.position = position;
  // This gives a lifetime between 0.2 and 1.2. The velocity is a unit vector, so each spark moves
  // at speed 1.
  emission.lifetime = 0.2f + Random01();
  emission.velocity = RandomDirection();
  emission.size = 0.5f;
  emission.growth = 0.0f;
  emission.fade = 1.0f;
  Emit(kind, emission);
}

// The heading of a planar direction: its angle from +x, negative below the
// x axis. The cosine is clamped, as a normalised vector may overshoot 1 by
// rounding.
float Heading(const D3DXVECTOR3& direction) {
  // The result lies in -pi ... pi. For example, (0, -1, 0) gives acos(0) = pi/2, negated to -pi/2
  // because y < 0.
  const float angle = std::acos(std::clamp(direction.x, -1.0f, 1.0f));
  return direction.y < 0 ? -angle : angle;
}

// ---- Weapons, enemies and effects --------------------------------------------

int Shot(lua_State* L) {
  const std::string weapon = RequiredString(L, 1);
  CPGameObject* object = GameObjectArg(L, 2);
  float v[6];
  // All arguments are read before the null check, so a missing weapon name or position still fails
  // the same way when no object is passed.
  for (int i = 0; i < 6; ++i) v[i] = FloatArg(L, i + 3);
  if (object == nullptr) return 0;

  const D3DXVECTOR3 from(v[0], v[1], v[2]);
  // The start point and the start plus the offset are both taken through the world matrix, so the
  // object's rotation and scale turn the firing direction.
  const D3DXVECTOR3 to(v[0] + v[3], v[1] + v[4], v[2] + v[5]);
  D3DXVECTOR3 a, b;
  gfx::D3DXVec3TransformCoord(&a, &from, &object->worldMatrix);
  gfx::D3DXVec3TransformCoord(&b, &to, &object->worldMatrix);
  // The shot is planar: z is dropped here, and the origin below is put at z 0.
  D3DXVECTOR3 direction(b.x - a.x, b.y - a.y, 0.0f);
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // A zero-length offset leaves the direction as the zero vector instead of dividing by zero.
  if (length != 0.0f) {
    direction.x /= length;
    direction.y /= length;
  }
  if (g_pWeapons) g_pWeapons->Fire(weapon, D3DXVECTOR3(a.x, a.y, 0.0f), direction);
  return 0;
}

int GetEnemyData(lua_State* L) {
  const std::string name = RequiredString(L, 1);
  SPEnemyData none;
  // Without a database, the defaults of a fresh SPEnemyData are returned. The six values are
  // always pushed in this order.
  const SPEnemyData& data = g_pEnemyDatabase ? g_pEnemyDatabase->GetEnemyData(name) : none;
  lua_pushnumber(L, data.value1);
  PushString(L, data.text2);
  lua_pushnumber(L, data.value3);
  PushString(L, data.text4);
  PushString(L, data.text5);
  lua_pushnumber(L, data.value6);
  return 6;
}

int StopScript(lua_State* L) {
  // A non-userdata argument does nothing; a userdata that is no live CPLuaScript raises a script
  // error.
  if (CPLuaScript* script = ObjectArg<CPLuaScript>(L, 1, "script expected")) script->Kill();
  return 0;
}

int KillEnemy(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  if (object && g_pLevel) g_pLevel->RemoveEnemy(CPSmartPtr<CPGameObject>(object));
  return 0;
}

int CrossPlayerRay(lua_State* L) {
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = FloatArg(L, i + 1);
  const D3DXVECTOR3 direction(v[3], v[4], v[5]);
  const float length = gfx::D3DXVec3Length(&direction);
  // A segment without a direction crosses nothing (and has no unit
  // direction to report).
  if (!(length > 0.0f) || !std::isfinite(length)) {
    lua_pushboolean(L, 0);
    for (int i = 0; i < 3; ++i) lua_pushnumber(L, 0);
    return 4;
  }
  const D3DXVECTOR3 unit = direction / length;
  CPRayQuery query;
  query.origin = D3DXVECTOR3(v[0], v[1], v[2]);
  query.direction = unit;
  query.distance = length;
  const bool hit = g_pLevel && g_pLevel->TestSegmentEnemies(query) == CPLevel::kHit;
  // On a hit the vector is the unit direction times the distance the query holds after the test;
  // on a miss it is the unit direction itself. For example, a direction (0, 10, 0) gives unit (0,
  // 1, 0); a hit at 4 returns true with 0, 4, 0, and a miss returns false with 0, 1, 0.
  const D3DXVECTOR3 result = hit ? unit * query.distance : unit;
  lua_pushboolean(L, hit);
  lua_pushnumber(L, result.x);
  lua_pushnumber(L, result.y);
  lua_pushnumber(L, result.z);
  return 4;
}

int Shleyf(lua_State* L) {
  const std::string kind = RequiredString(L, 1);
  const float lifetime = static_cast<float>(luaL_checknumber(L, 2));
  const float size = static_cast<float>(luaL_checknumber(L, 3));
  CPGameObject* object = GameObjectArg(L, 4);
  if (object == nullptr) return 0;
  SPParticleEmission emission{};
  // The particle stays at the object's current world position with no velocity, leaving a trail as
  // the object moves on.
  emission.position = WorldPosition(*object);
  emission.velocity = D3DXVECTOR3(0, 0, 0);
  emission.size = size;
  emission.growth = 0.0f;
  emission.lifetime = lifetime;
  emission.fade = 1.0f;
  Emit(kind, emission);
  return 0;
}

int RotateToPlayer(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  const float rate = FloatArg(L, 2);
  const float dt = FloatArg(L, 3);
  // Returned unchanged when there is no object or level, so the script keeps its last heading.
  const lua_Number fallback = lua_tonumber(L, 4);
  if (object == nullptr || g_pLevel == nullptr) {
    lua_pushnumber(L, fallback);
    return 1;
  }

  const D3DXVECTOR3 position = WorldPosition(*object);
  const D3DXVECTOR3 noseLocal(0, -1, 0);
  D3DXVECTOR3 nose;
  gfx::D3DXVec3TransformCoord(&nose, &noseLocal, &object->worldMatrix);
  // Subtracting the position removes the translation and leaves the world direction of the
  // object's local -y axis.
  nose -= position;
  gfx::D3DXVec3Normalize(&nose, &nose);
  const float heading = Heading(nose);

  D3DXVECTOR3 toPlayer = g_pLevel->GetPlayerPosition() - position;
  gfx::D3DXVec3Normalize(&toPlayer, &toPlayer);
  const float target = Heading(toPlayer);

  // The shorter way round.
  float diff = heading - target;
  // For example, a heading of 3.0 and a target of -3.0 give a diff of 6.0, a below of about -0.283
  // and an above of about 12.28. The diff is larger than below, so it becomes -0.283, a short turn
  // the other way.
  const float below = diff - kTwoPi, above = diff + kTwoPi;
  if (std::fabs(diff) > std::fabs(below) || std::fabs(diff) > std::fabs(above))
    diff = std::fabs(below) <= std::fabs(above) ? below : above;

  const float limit = rate * dt;
  // The turn is clamped to rate * dt per call. For example, a rate of 2 and dt of 0.1 allow 0.2,
  // so a diff of -0.283 turns by -0.2.
  const float step = std::fabs(diff) < limit ? diff : std::copysign(limit, diff);

  D3DXMATRIX turn, local;
  gfx::D3DXMatrixRotationZ(&turn, -step);
  // The turn multiplies on the left, so in this row-vector convention it rotates the object about
  // its own z axis before its placement. Turning by -step moves the heading toward the target.
  gfx::D3DXMatrixMultiply(&local, &turn, &object->localMatrix);
  // The whole placement, so that an object nothing has placed yet turns
  // as well instead of keeping its first world matrix.
  object->Place(local);

  // This is the heading measured before this call's turn.
  lua_pushnumber(L, heading);
  return 1;
}

int TakeBonus(lua_State* L) {
  const D3DXVECTOR3 position(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3));
  // Each spark draws two values for its lifetime and direction, so the burst advances the shared
  // random sequence by 80 draws.
  for (int i = 0; i < 20; ++i) EmitSpark("rocket2", position);
  return 0;
}

int HideTitle(lua_State*) {
  const float scroll = g_pLevel ? g_pLevel->GetScrollPosition() : 0.0f;
  for (int i = 0; i < 70; ++i) {
    const float x = 10.0f * Random01() - 5.0f;
    // x spans -5 ... 5. y spans scroll - 1.5 ... scroll + 0.5, around the current scroll position.
    const float y = 2.0f * Random01() - 1.0f + scroll - 0.5f;
    EmitSpark("rocket", D3DXVECTOR3(x, y, 0.0f));
  }
  return 0;
}

// ---- Time, input and sound ---------------------------------------------------

int ClearTimer(lua_State*) {
  // The shared frame delta reads as zero until it is next set.
  g_FrameDelta = 0.0f;
  return 0;
}

int SetActions(lua_State* L) {
  const bool on = lua_toboolean(L, 1) != 0;
  if (g_pInput) g_pInput->SetKeyActions(on);
  g_FrameDelta = 0.0f;
  return 0;
}

// Plays the named sound once from its start; a sound that is playing starts
// over.
void PlayNamedSound(const std::string& name, const D3DXVECTOR3* position) {
  if (g_pAudio == nullptr) return;
  CPSmartPtr<CNSound> sound = g_pAudio->GetSound(name);
  if (!sound) return;
  // The position is set before playing, with zero velocity.
  if (position) g_pAudio->SetSoundPosition(sound, {position->x, position->y, position->z}, {0, 0, 0});
  if (sound->IsPlaying()) {
    // Stopping and rewinding a sound that is still playing makes Play start it from the beginning
    // instead of continuing.
    sound->Stop();
    sound->Rewind();
  }
  sound->Play(0, 0);
}

int PlaySpecialSound3D(lua_State* L) {
  const std::string name = RequiredString(L, 1);
  const D3DXVECTOR3 position(FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
  PlayNamedSound(name, &position);
  return 0;
}

int PlaySpecialSound(lua_State* L) {
  PlayNamedSound(RequiredString(L, 1), nullptr);
  return 0;
}

// ---- Screens -----------------------------------------------------------------

void SetShown(CPInterface& screen, const std::string& name, bool shown) {
  // The name may match a window, a text or both, and each match is set.
  if (CPWindow* window = screen.FindWindow(name)) window->visible = shown;
  if (SPInterfaceText* text = screen.FindText(name))
    if (text->object) text->object->visible = shown;
}

// Of each pair of names, the full one "<stem>_f<i>" is shown and the empty
// one "<stem>_e<i>" hidden, or the other way round.
void ShowGauge(CPInterface& screen, const char* stem, int i, bool full) {
  char fullName[32], emptyName[32];
  // Names longer than 31 characters are cut off by snprintf and then match nothing.
  std::snprintf(fullName, sizeof fullName, "%s_f%d", stem, i);
  std::snprintf(emptyName, sizeof emptyName, "%s_e%d", stem, i);
  // For example, "lifes", 2 and full hide "lifes_e2" and show "lifes_f2".
  SetShown(screen, full ? emptyName : fullName, false);
  SetShown(screen, full ? fullName : emptyName, true);
}

// The text laid out into the screen's text of that name, with its font and
// corner; nothing when the screen has no such text.
void LayoutScreenText(CPInterface& screen, const std::string& name, const std::string& text) {
  SPInterfaceText* entry = screen.FindText(name);
  if (entry == nullptr || !entry->object || g_pFontManager == nullptr) return;
  g_pFontManager->LayoutText(entry->object, entry->x, entry->y, entry->font, text);
}

int UpdateGameInterface(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  if (screen == nullptr || g_pLevel == nullptr) return 0;
  const CPLevel& level = *g_pLevel;
  // For example, 2 lives fill gauges 1 and 2 and empty gauge 3.
  for (int i = 1; i <= 3; ++i) ShowGauge(*screen, "lifes", i, i <= level.lives);
  // Widened so that adding one cannot overflow. An upgrade of 0 fills one weapon gauge.
  const int64_t weapons = static_cast<int64_t>(level.weaponUpgrade) + 1;
  for (int i = 1; i <= 5; ++i) ShowGauge(*screen, "weapon", i, i <= weapons);
  // For example, an armor of 2.5 fills gauges 1 to 3, since 0, 1 and 2 are below 2.5, and empties
  // 4 and 5.
  for (int i = 1; i <= 5; ++i) ShowGauge(*screen, "armor", i, static_cast<float>(i - 1) < level.armor);
  char score[16];
  // Zero-padded to six digits, so 1234 shows as "001234".
  std::snprintf(score, sizeof score, "%06d", static_cast<int>(level.score));
  LayoutScreenText(*screen, "score", score);
  // The buffers are rebuilt once, after all gauges and the score text have changed.
  screen->RebuildBuffers();
  return 0;
}

int UpdateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L, 1)) screen->Render();
  return 0;
}

// The new screen with one reference for the script.
int CreateInterface(lua_State* L) {
  std::string name;
  // A missing name, or one that is not a string or number, returns nil and creates nothing.
  if (!NameArg(L, 1, name)) {
    lua_pushnil(L);
    return 1;
  }
  CPInterface* screen = new CPInterface;
  screen->AddRef();
  screen->Load(name);
  PushObject(L, screen);
  return 1;
}

int ActivateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L, 1)) screen->AddToScene(CPInterface::kActivatePriority);
  return 0;
}

int DeactivateInterface(lua_State* L) {
  if (CPInterface* screen = InterfaceArg(L, 1)) screen->RemoveFromScene();
  return 0;
}

int SetText(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  std::string name, text;
  const bool hasName = NameArg(L, 2, name);
  // A number is accepted as text as well and laid out in its string form.
  const bool hasText = NameArg(L, 3, text);
  if (screen && hasName && hasText) LayoutScreenText(*screen, name, text);
  return 0;
}

// ---- View and level ----------------------------------------------------------

int SetDefaultCamera(lua_State*) {
  CPSmartPtr<CPPerspectiveCamera> camera = new CPPerspectiveCamera();
  camera->m_fFieldOfView = 0.17453294f;  // 10 degrees
  camera->m_fNear = 10.0f;
  camera->m_fFar = 500.0f;
  camera->m_vEye = D3DXVECTOR3(0, 0, 120.5f);
  camera->m_vTarget = D3DXVECTOR3(0, 0, 0);
  // Up is -y, matching the mirrored world the level places things in.
  camera->m_vUp = D3DXVECTOR3(0, -1, 0);
  camera->m_bProjectionChanged = true;
  camera->m_bViewChanged = true;
  camera->Update();
  if (g_pRender) g_pRender->AddToLayer(CPLevel::kCameraLayer, camera.Get());
  return 0;
}

// The new field with one reference for the script.
int CreateStarField(lua_State* L) {
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = FloatArg(L, i + 1);
  // The star count is truncated to an integer; a missing count becomes 0.
  const int32_t count = IntArg(L, 5);
  CPStarField* field = new CPStarField;
  field->AddRef();
  field->Create(v[0], v[1], v[2], v[3], count);
  field->Scroll(0.0f, 0.0f);
  PushObject(L, field);
  return 1;
}

int InitLevel(lua_State* L) {
  std::string name;
  if (NameArg(L, 1, name) && g_pLevel) g_pLevel->Load(name);
  return 0;
}

int StartLevel(lua_State*) {
  if (g_pLevel) g_pLevel->Start();
  return 0;
}

int StopLevel(lua_State*) {
  if (g_pLevel) g_pLevel->Stop();
  return 0;
}

int SetWeaponUpgrade(lua_State* L) {
  const int32_t upgrade = IntArg(L, 1);
  if (g_pLevel) g_pLevel->weaponUpgrade = upgrade;
  return 0;
}

int SetArmor(lua_State* L) {
  const float armor = FloatArg(L, 1);
  if (g_pLevel) g_pLevel->armor = armor;
  return 0;
}

// ---- Lives and score ---------------------------------------------------------

int AddLife(lua_State*) {
  // The count never rises above kMaxLives; an extra life at the cap is lost.
  if (g_pLevel && g_pLevel->lives < kMaxLives) ++g_pLevel->lives;
  return 0;
}

int GetPlayerLife(lua_State* L) {
  // Takes a life and reports whether one was left. At 0 it returns false and the count stays at 0.
  const bool left = g_pLevel && g_pLevel->lives > 0;
  if (left) --g_pLevel->lives;
  lua_pushboolean(L, left);
  return 1;
}

void ScoreChanged() {
  // Every script in the "interface" category is told to run update_game_interface, with an empty
  // argument.
  if (g_pScriptManager) g_pScriptManager->SendCommandByCategory("interface", "update_game_interface", "");
}

int SetScore(lua_State* L) {
  const int32_t score = IntArg(L, 1);
  if (g_pLevel == nullptr) return 0;
  g_pLevel->score = score;
  ScoreChanged();
  return 0;
}

int AddScore(lua_State* L) {
  const int32_t points = IntArg(L, 1);
  if (g_pLevel == nullptr) return 0;
  // The sum is formed as a lua_Number rather than in int32, then truncated back.
  g_pLevel->score = TruncateToInt(static_cast<lua_Number>(g_pLevel->score) + points);
  ScoreChanged();
  return 0;
}

int GetScore(lua_State* L) {
  lua_pushnumber(L, g_pLevel ? g_pLevel->score : 0);
  return 1;
}

// ---- Game data ---------------------------------------------------------------

int SetLastLevel(lua_State* L) {
  const int32_t level = IntArg(L, 1);
  if (g_pGameData) g_pGameData->SetLastLevel(level);
  return 0;
}

int GetLastLevel(lua_State* L) {
  lua_pushnumber(L, g_pGameData ? g_pGameData->GetLastLevel() : 0);
  return 1;
}

int GetScorePos(lua_State* L) {
  const int32_t score = IntArg(L, 1);
  // -1 is the answer when there is no game data.
  lua_pushnumber(L, g_pGameData ? g_pGameData->GetScorePos(score) : -1);
  return 1;
}

int GetTScore(lua_State* L) {
  const int32_t index = IntArg(L, 1);
  std::string name;
  int32_t score = 0;
  // Without game data, an empty name and 0 are pushed.
  if (g_pGameData) g_pGameData->GetTScore(index, name, score);
  PushString(L, name);
  lua_pushnumber(L, score);
  return 2;
}

int SetTScore(lua_State* L) {
  const int32_t index = IntArg(L, 1);
  std::string name;
  const bool hasName = NameArg(L, 2, name);
  const int32_t score = IntArg(L, 3);
  if (hasName && g_pGameData) g_pGameData->SetTScore(index, name, score);
  return 0;
}

int MoveScores(lua_State* L) {
  const int32_t position = IntArg(L, 1);
  if (g_pGameData) g_pGameData->MoveScores(position);
  return 0;
}

}  // namespace

// These strings are the names the scripts call. The null pair ends the list.
const SPScriptFunction g_ShooterScriptFunctions[] = {{"Shot", Shot},
                                                     {"GetEnemyData", GetEnemyData},
                                                     {"StopScript", StopScript},
                                                     {"KillEnemy", KillEnemy},
                                                     {"CrossPlayerRay", CrossPlayerRay},
                                                     {"Shleyf", Shleyf},
                                                     {"RotateToPlayer", RotateToPlayer},
                                                     {"TakeBonus", TakeBonus},
                                                     {"ClearTimer", ClearTimer},
                                                     {"SetActions", SetActions},
                                                     {"PlaySpecialSound3D", PlaySpecialSound3D},
                                                     {"PlaySpecialSound", PlaySpecialSound},
                                                     {"UpdateGameInterface", UpdateGameInterface},
                                                     {"UpdateInterface", UpdateInterface},
                                                     {"SetWeaponUpgrade", SetWeaponUpgrade},
                                                     {"SetArmor", SetArmor},
                                                     {"CreateInterface", CreateInterface},
                                                     {"ActivateInterface", ActivateInterface},
                                                     {"DeactivateInterface", DeactivateInterface},
                                                     {"SetDefaultCamera", SetDefaultCamera},
                                                     {"CreateStarField", CreateStarField},
                                                     {"InitLevel", InitLevel},
                                                     {"StartLevel", StartLevel},
                                                     {"StopLevel", StopLevel},
                                                     {"AddLife", AddLife},
                                                     {"GetPlayerLife", GetPlayerLife},
                                                     {"SetScore", SetScore},
                                                     {"AddScore", AddScore},
                                                     {"SetLastLevel", SetLastLevel},
                                                     {"GetLastLevel", GetLastLevel},
                                                     {"GetScorePos", GetScorePos},
                                                     {"GetTScore", GetTScore},
                                                     {"SetTScore", SetTScore},
                                                     {"SetText", SetText},
                                                     {"GetScore", GetScore},
                                                     {"MoveScores", MoveScores},
                                                     {"HideTitle", HideTitle},
                                                     {nullptr, nullptr}};
