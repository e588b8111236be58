/*
 * Keeps pools of ready shots by name. The factory registers shot classes by name. On its first
 * Start it reads a template file whose records each give a name, a class, an instance count and
 * parameters, and it builds and sets up that many instances of the class. Spawn takes a pooled
 * instance, or clones the last one left, launches it and moves it to the live list. Update keeps
 * the shots whose own Update returns true and adds them to the render block; it moves the rest
 * back to a pool under their weapon name.
 */
#include "racing/racer/PShot.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PRenderPart.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PLightningShot.h"

using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

// Set by the constructor; the destructor clears it only while it still points at that factory.
CPShotFactory* g_pShotFactory = nullptr;

namespace {

// A whole decimal number and nothing else.
bool ParseInt(const std::string& text, long& value) {
  // Empty text is refused first, since strtol would take it as 0; errno is reset so that an
  // out-of-range number is caught, and any trailing character fails.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// A finite decimal number and nothing else.
bool ParseFloat(const std::string& text, float& value) {
  // An out-of-range value comes back infinite and fails the finiteness test; trailing characters
  // fail too.
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

float Random01() {
  return static_cast<float>(win::rand()) * (1.0f / 32767.0f);
}

}  // namespace

// ---- CPShot ----

CPShot::CPShot(const std::string& shotName) : CPGameObject("CPShot"), m_Name(shotName) {
  // The shot owns its render object through m_pRenderObject; renderPart is a plain alias of it.
  m_pRenderObject = new CPRenderObject(this);
  renderPart = m_pRenderObject.Get();
  kind = RENDER_PART_MESH;
}

CPShot::~CPShot() {
  renderPart = nullptr;
  m_pRenderObject = nullptr;
  m_pSound = nullptr;
}

bool CPShot::Setup(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return false;
  // The last parameter is the sound, given as a file name and an optional mode: none gives a
  // silent shot, a second field of 2d a 2D sound, anything else a 3D one. A missing audio system
  // or a failed load still counts as success.
  m_SoundSpec = parameters.back();
  CPTokenizer fields(m_SoundSpec, ",", false);
  std::string file, second;
  fields.NextToken(file);
  fields.NextToken(second);
  m_SoundSpec = file;
  if (m_SoundSpec == "none") {
    m_pSound = nullptr;
    return true;
  }
  m_b2DSound = second == "2d";
  CNAudio* audio = GetAudio();
  m_pSound = audio ? audio->LoadSound(m_SoundSpec, m_b2DSound ? SOUND_2D : SOUND_3D, false) : nullptr;
  return true;
}

D3DXQUATERNION CPShot::RotationOnto(const D3DXVECTOR3& direction) {
  D3DXVECTOR3 n;
  gfx::D3DXVec3Normalize(&n, &direction);
  // Turns the model's -y axis onto the direction: for (1, 0, 0) the axis is (0, 0, -1) and the
  // angle -acos(0) = -pi/2, which carries (0, -1, 0) onto (1, 0, 0).
  D3DXVECTOR3 axis(n.z, 0.0f, -n.x);
  // Straight up or down the y axis the axis vanishes: down needs no turn,
  // up half a turn about z.
  if (axis.x == 0.0f && axis.z == 0.0f) axis = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  D3DXQUATERNION q;
  gfx::D3DXQuaternionRotationAxis(&q, &axis, -SafeAcos(-n.y));
  return q;
}

void CPShot::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float damage,
                    CPSmartPtr<CPGameObject> /*owner*/, void* /*extra*/) {
  // Owner and extra are unused here; the damage, start and direction are kept, and the model is
  // turned onto the direction.
  m_fDamage = damage;
  m_LaunchPosition = position;
  m_LaunchDirection = direction;
  SetRotation(RotationOnto(direction));
  if (!m_pSound) return;
  // A 3D sound is placed at the launch point with no velocity; every launch records its frame and
  // restarts the sound from the beginning.
  if (!m_b2DSound) {
    if (CNAudio* audio = GetAudio())
      audio->SetSoundPosition(m_pSound, snd::D3DVECTOR{position.x, position.y, position.z},
                              snd::D3DVECTOR{0.0f, 0.0f, 0.0f});
  }
  m_pSound->m_dwLatestStartFrame = static_cast<DWORD>(g_FrameCounter);
  m_pSound->Stop();
  m_pSound->Rewind();
  m_pSound->Play(0, 0);
}

// ---- CPEffectShot ----

CPEffectShot::CPEffectShot(const std::string& shotName) : CPShot(shotName) {}

CPSmartPtr<CPShot> CPEffectShot::Clone() {
  // The clone is set up from the stored parameters, and the result of that setup is not checked.
  CPSmartPtr<CPShot> copy = new CPEffectShot(m_Name);
  copy->Setup(m_Parameters);
  return copy;
}

bool CPEffectShot::Setup(const std::vector<std::string>& parameters) {
  // Parameters are the effect name, a particle count from 0 to kMaxParticles, the speed, and the
  // sound last; nothing is stored unless the count and speed parse, so a failed setup leaves the
  // shot as it was.
  if (parameters.size() < 4) return false;
  long count = 0;
  float speed = 0.0f;
  if (!ParseInt(parameters[1], count) || count < 0 || count > kMaxParticles) return false;
  if (!ParseFloat(parameters[2], speed)) return false;
  m_Parameters = parameters;
  m_Effect = parameters[0];
  m_nParticles = static_cast<int32_t>(count);
  m_fSpeed = speed;
  return CPShot::Setup(parameters);
}

void CPEffectShot::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float damage,
                          CPSmartPtr<CPGameObject> owner, void* extra) {
  // The base launch runs first for the rotation and the sound; without a particle manager no
  // particles follow.
  CPShot::Launch(position, direction, damage, std::move(owner), extra);
  CPParticlesManager* particles = g_pParticles;
  if (!particles) return;
  D3DXVECTOR3 n;
  gfx::D3DXVec3Normalize(&n, &direction);
  SPEffectDesc desc;
  desc.name = m_Effect;
  desc.position = position;
  for (int32_t i = 0; i < m_nParticles; ++i) {
    // Spread around the direction: up to half the speed sideways.
    const D3DXVECTOR3 jitter(Random01() - 0.5f, Random01() - 0.5f, Random01() - 0.5f);
    // For speed 10 along (0, -1, 0), a jitter of (0.2, -0.1, 0.4) gives a velocity of (2, -11, 4).
    desc.velocity = (n + jitter) * m_fSpeed;
    particles->Emit(desc);
  }
}

bool CPEffectShot::Update() {
  // The effect runs in the particles manager: the shot itself is done after
  // the frame it was launched in.
  return false;
}

// ---- CPShotFactory ----

CPShotFactory::CPShotFactory() {
  // The newest factory becomes the global one; the effect and lightning classes are known before
  // any template is read.
  g_pShotFactory = this;
  m_nPriority = kPriority;
  RegisterClass("effect", [](const std::string& name) { return CPSmartPtr<CPShot>(new CPEffectShot(name)); });
  RegisterClass("lightning",
                [](const std::string& name) { return CPSmartPtr<CPShot>(new CPLightningShot(name)); });
}

CPShotFactory::~CPShotFactory() {
  if (g_pShotFactory == this) g_pShotFactory = nullptr;
}

bool CPShotFactory::Start() {
  if (!CPTask::Start()) return false;
  // Templates load once: m_bLoaded is set even when the file is missing, so a later Start does not
  // retry.
  if (!m_bLoaded) LoadTemplates();
  return true;
}

void CPShotFactory::RegisterClass(const std::string& className, Creator creator) {
  // A name registered again replaces the earlier creator.
  m_Classes[className] = std::move(creator);
}

void CPShotFactory::LoadTemplates(const char* fileName) {
  m_bLoaded = true;
  CPDataFile file(fileName);
  if (file.Load() < 0) {
    LogPrint(GetLog(), 0, "%s not found: no shot templates\n", fileName);
    return;
  }
  ParseTemplates(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()),
                 fileName);
}

void CPShotFactory::ParseTemplates(const char* text, size_t size, const char* source) {
  // The stream takes an int length, so the size is capped at INT32_MAX.
  CPTextStream stream(text, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
  std::string line;
  // The record number counts every line read, blank ones included.
  for (int record = 1; stream.ReadLine(line); ++record) {
    const std::vector<std::string> fields = SplitRecordFields(line);
    if (fields.empty() || (fields.size() == 1 && fields[0].empty())) continue;
    // A record needs a name, a class, a count and at least one parameter; an empty line is skipped
    // without a message.
    if (fields.size() < 4) {
      LogPrint(GetLog(), 0, "%s, record %d: a name, a class, a count and parameters are needed; skipped\n",
               source, record);
      continue;
    }
    const std::string& name = fields[0];
    const auto creator = m_Classes.find(fields[1]);
    // An empty name or an unregistered class skips the whole record.
    if (name.empty() || creator == m_Classes.end()) {
      LogPrint(GetLog(), 0, "%s, record %d (%s): unknown shot class \"%s\"; skipped\n", source, record,
               name.c_str(), fields[1].c_str());
      continue;
    }
    long count = 0;
    if (!ParseInt(fields[2], count) || count < 1) {
      LogPrint(GetLog(), 0, "%s, record %d (%s): bad instance count \"%s\"; skipped\n", source, record,
               name.c_str(), fields[2].c_str());
      continue;
    }
    // Counts above kMaxInstances are cut down and logged.
    if (count > kMaxInstances) {
      LogPrint(GetLog(), 0, "%s, record %d (%s): %ld instances asked, %d made\n", source, record,
               name.c_str(), count, kMaxInstances);
      count = kMaxInstances;
    }
    // Instance setup sees only the fields after the count, so an effect shot needs at least seven
    // fields.
    const std::vector<std::string> parameters(fields.begin() + 3, fields.end());
    for (long i = 0; i < count; ++i) {
      CPSmartPtr<CPShot> shot = creator->second(name);
      if (!shot || !shot->Setup(parameters)) {
        LogPrint(GetLog(), 0, "%s, record %d (%s): the parameters do not set up a %s shot; skipped\n", source,
                 record, name.c_str(), fields[1].c_str());
        // A failed instance stops the record, but the instances already added stay in the pool.
        break;
      }
      AddTemplate(name, shot);
    }
  }
}

void CPShotFactory::AddTemplate(const std::string& name, CPSmartPtr<CPShot> shot) {
  // A null shot is dropped; a name's list is made on first use.
  if (shot) m_Templates[name].push_back(std::move(shot));
}

void CPShotFactory::Spawn(const std::string& name, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                          float damage, CPSmartPtr<CPGameObject> owner, void* extra) {
  ShotList& list = m_Templates[name];
  if (list.empty()) {
    // operator[] leaves an empty list for an unknown name; m_Reported logs each such name only
    // once.
    if (m_Reported.insert(name).second)
      LogPrint(GetLog(), 0, "no shot template \"%s\": nothing spawned\n", name.c_str());
    return;
  }
  CPSmartPtr<CPShot> shot;
  // The last instance of a list is never handed out but cloned, so the list keeps a prototype:
  // with three instances, two are taken and later spawns clone the third.
  if (list.size() == 1) {
    shot = list.front()->Clone();
  } else {
    shot = std::move(list.front());
    list.erase(list.begin());
  }
  if (!shot) return;
  shot->Launch(position, direction, damage, std::move(owner), extra);
  m_LiveShots.push_back(std::move(shot));
}

void CPShotFactory::Update() {
  CPRender* render = GetRender();
  CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
  for (auto it = m_LiveShots.begin(); it != m_LiveShots.end();) {
    // This copy keeps the shot alive across the erase below.
    CPSmartPtr<CPShot> shot = *it;
    if (shot->Update()) {
      if (block) block->AddObject(shot);
      ++it;
      continue;
    }
    it = m_LiveShots.erase(it);
    m_Templates[shot->GetWeaponName()].push_back(shot);
  }
}

void CPShotFactory::ReturnAll() {
  // Every live shot goes back to its pool without being updated.
  for (auto& shot : m_LiveShots) m_Templates[shot->GetWeaponName()].push_back(shot);
  m_LiveShots.clear();
}
