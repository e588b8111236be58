/*
 * Runs the particles in one of two modes, chosen at start. For the game, it loads a texture and
 * effect per kind name into particle objects; Emit adds particles to them, and Update moves each
 * object that has particles and queues it for drawing. For the launcher, it reads emitters,
 * particle kinds and flame prototypes from the emitters file. Descriptor Emit and StartFollowUp
 * feed the emitters, and UpdateLauncher moves and queues the active ones. Construction registers
 * the manager as both the particles and the flame-source global.
 */
#include "engine/scene/PParticlesManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PParticleSystem.h"
#include "platform/win/Random.h"

CPParticlesManager* g_pParticles = nullptr;

CPParticlesManager::CPParticlesManager() {
  g_pParticles = this;
  g_pFlameSource = this;
}

CPParticlesManager::~CPParticlesManager() {
  m_Active.clear();
  m_Kinds.Clear();
  m_ActiveEmitters.clear();
  m_Emitters.Clear();
  m_Flames.clear();
  // These checks let a newer manager's registration survive this one's destruction.
  if (g_pParticles == this) g_pParticles = nullptr;
  if (g_pFlameSource == this) g_pFlameSource = nullptr;
}

bool CPParticlesManager::Start() {
  return IsLauncher() ? StartLauncher() : StartGame();
}

bool CPParticlesManager::StartGame() {
  CPDataFile file(kFileName);
  // Unlike the launcher's start, a missing file fails the start here, and the task does not run.
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Cannot load %s; no particles are shown\n", kFileName);
    return false;
  }

  CPTextStream stream(file.GetData(), file.GetSize());
  std::string line;
  while (stream.ReadLine(line)) {
    std::string fields[3];
    CPTokenizer words(line, " ", true);
    int found = 0;
    while (found < 3 && words.NextToken(fields[found])) ++found;
    const std::string& kind = fields[0];
    const std::string& texture = fields[1];
    const std::string& effect = fields[2];
    if (found < 3 || kind.empty() || texture.empty() || effect.empty())
      LogPrint(GetLog(), 0,
               "%s: the line \"%s\" lacks a kind name, texture or effect; the default texture and "
               "effect stand in\n",
               kFileName, line.c_str());

    CPSmartPtr<CPParticlesObject> object = new CPParticlesObject();
    // Without the material cache the kind exists but draws nothing.
    if (CPMaterialManager* materials = GetMaterialManager())
      object->SetMaterial(materials->GetMaterial(kMaterialLayer, effect, {texture}));
    // An object replaced here keeps living while the active list holds it,
    // so its particles still fly out their lives.
    m_Kinds[kind] = object;
  }
  return CPTask::Start();
}

void CPParticlesManager::Update() {
  if (IsLauncher()) {
    UpdateLauncher();
    return;
  }
  CPSmartPtr<CPRenderBlock> frame = g_pRender ? g_pRender->GetRenderBlock() : nullptr;
  // Objects that ran out of particles leave; the others keep their order.
  size_t kept = 0;
  for (size_t i = 0; i < m_Active.size(); ++i) {
    CPSmartPtr<CPParticlesObject>& object = m_Active[i];
    object->UpdateParticles();
    if (!object->HasParticles()) continue;
    // Without a render block, the objects still move but are not drawn this frame.
    if (frame) frame->AddObject(object);
    if (kept != i) m_Active[kept] = std::move(object);
    ++kept;
  }
  m_Active.resize(kept);
}

void CPParticlesManager::Emit(std::string_view kind, const SPParticleEmission& emission) {
  SPParticle particle;
  particle.position = emission.position;
  particle.velocity = emission.velocity;
  particle.size = emission.size;
  particle.growth = emission.growth;
  particle.lifetime = emission.lifetime;
  particle.age = 0.0f;
  // Any non-zero fade turns fading on.
  particle.fade = emission.fade == 0.0f ? 0 : 1;

  CPSmartPtr<CPParticlesObject>* object = m_Kinds.Find(kind);
  if (!object || !*object) return;
  // A kind with no particles is not in the active list yet, so its first particle lists it. An
  // unknown kind drops the particle.
  if (!(*object)->HasParticles()) m_Active.push_back(*object);
  (*object)->AddParticle(particle);
}

void CPParticlesManager::Clear() {
  for (const auto& object : m_Active) object->FreeParticles();
  m_Active.clear();
  for (auto& entry : m_Emitters)
    if (entry.second) entry.second->Clear();
  // Clearing the flags lets Activate list these emitters again.
  for (const auto& emitter : m_ActiveEmitters) emitter->SetActive(false);
  m_ActiveEmitters.clear();
}

CPParticlesObject* CPParticlesManager::GetKind(std::string_view kind) const {
  const CPSmartPtr<CPParticlesObject>* object = m_Kinds.Find(kind);
  return object ? object->Get() : nullptr;
}

// ---- The launcher's effect spawner ---------------------------------------------------

namespace {

constexpr float kDegree = 0.017453292f;

// A finite number filling the whole field.
bool ReadFloat(const std::string& text, float& out) {
  // Rejects trailing text, out-of-range values and non-finite values: "1.5" reads, while "1.5x"
  // and "1e40" do not. On failure, out keeps its value.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// Reads base 10 and needs the whole field: "12" reads, while "12.0" and "0x10" do not.
bool ReadInt(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool ReadVector(const std::vector<std::string>& f, size_t at, gfx::D3DXVECTOR3& out) {
  return ReadFloat(f[at], out.x) && ReadFloat(f[at + 1], out.y) && ReadFloat(f[at + 2], out.z);
}

}  // namespace

bool CPParticlesManager::StartLauncher() {
  CPDataFile file(kEmittersFileName);
  // A missing emitters file only logs a message. The task still starts with empty tables, so
  // launcher effects draw nothing.
  if (FAILED(file.Load()))
    LogPrint(GetLog(), 0, "Cannot load %s; effects are not shown\n", kEmittersFileName);
  else
    LoadEmitters(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
  return CPTask::Start();
}

void CPParticlesManager::LoadEmitters(const char* data, size_t size) {
  CPTextStream stream(data, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
  std::string line;
  while (stream.ReadLine(line)) {
    std::vector<std::string> f;
    CPTokenizer words(line, " ", true);
    std::string word;
    while (words.NextToken(word))
      if (!word.empty()) f.push_back(word);
    if (f.empty()) continue;
    bool ok = false;
    // Fields are emitter, name, texture, effect, size, growth, lifetime and fade; words past the
    // eighth are ignored.
    if (f[0] == "emitter" && f.size() >= 8) {
      SPEmitterLook look;
      int32_t fade = 0;
      ok = ReadFloat(f[4], look.size) && ReadFloat(f[5], look.growth) && ReadFloat(f[6], look.lifetime) &&
           ReadInt(f[7], fade) && !f[1].empty();
      if (ok) {
        look.fade = fade != 0;
        CPSmartPtr<CPMaterial> material;
        if (CPMaterialManager* materials = GetMaterialManager())
          material = materials->GetMaterial(kMaterialLayer, f[3], {f[2]});
        AddEmitter(new CPParticleEmitter(f[1], material, look));
      }
    } else if (f[0] == "kind" && (f.size() == 14 || f.size() >= 18)) {
      SPParticleKind kind;
      kind.emitter = f[2];
      ok = ReadVector(f, 3, kind.direction) && ReadFloat(f[6], kind.speed) && ReadVector(f, 7, kind.acceleration) &&
           ReadInt(f[10], kind.spread) && ReadVector(f, 11, kind.jitter);
      if (ok && f.size() >= 18) {
        int32_t flag = 0;
        ok = ReadInt(f[14], kind.param1) && ReadInt(f[15], kind.param2) && ReadInt(f[16], kind.param3) &&
             ReadInt(f[17], flag);
        kind.flag1 = flag != 0;
      }
      if (ok) AddKind(f[1], kind);
    } else if (f[0] == "flame" && f.size() >= 4) {
      float interval = 0, life = 0;
      ok = ReadFloat(f[1], interval) && ReadFloat(f[2], life) && interval > 0.0f;
      if (ok) {
        CPSmartPtr<CPParticleSystem> flame =
            new CPParticleSystem(nullptr, std::vector<std::string>(f.begin() + 3, f.end()));
        flame->SetInterval(interval);
        flame->SetLife(life);
        AddFlame(flame);
      }
    }
    if (!ok) LogPrint(GetLog(), 0, "%s: the line \"%s\" cannot be read; it is skipped\n", kEmittersFileName, line.c_str());
  }
}

void CPParticlesManager::AddEmitter(CPSmartPtr<CPParticleEmitter> emitter) {
  if (!emitter) return;
  // An emitter replaced here keeps living while the active list holds it.
  m_Emitters[emitter->GetName()] = emitter;
}

void CPParticlesManager::AddKind(const std::string& name, const SPParticleKind& kind) {
  // A later kind of the same name replaces the earlier one, while flame systems already built keep
  // their copies.
  m_KindTable[name] = kind;
}

void CPParticlesManager::AddFlame(CPSmartPtr<CPParticleSystem> prototype) {
  if (prototype) m_Flames.push_back(std::move(prototype));
}

CPParticleEmitter* CPParticlesManager::GetEmitter(std::string_view name) const {
  const CPSmartPtr<CPParticleEmitter>* emitter = m_Emitters.Find(name);
  return emitter ? emitter->Get() : nullptr;
}

SPParticleKind* CPParticlesManager::FindKind(std::string_view name) {
  return m_KindTable.Find(name);
}

void CPParticlesManager::Activate(CPParticleEmitter* emitter) {
  // The active flag keeps an emitter from being listed twice. The emitter must not be null.
  if (emitter->IsActive()) return;
  emitter->SetActive(true);
  m_ActiveEmitters.emplace_back(emitter);
}

void CPParticlesManager::Emit(const SPEffectDesc& desc) {
  SPEmission emission;
  emission.position = desc.position;
  emission.velocity = desc.velocity;
  emission.acceleration = desc.acceleration;
  emission.param2 = desc.param2;
  emission.param1 = desc.param1;
  emission.param3 = desc.param3;
  emission.flag1 = desc.flag1;
  emission.flag2 = desc.flag2;
  emission.value = desc.value;
  emission.attached = desc.attached;
  emission.hitCallback = desc.hitCallback;
  // The angle is drawn before the emitter lookup, so an unknown name still uses one win::rand
  // draw. For example, a draw of 725 gives 5 degrees.
  emission.angle = static_cast<float>(win::rand() % 360) * kDegree;
  if (desc.next) {
    emission.next = std::make_unique<SPEffectDesc>();
    // The emission owns a deep copy of the chain, which leaves desc untouched.
    emission.next->CopyChain(*desc.next);
  }
  CPParticleEmitter* emitter = GetEmitter(desc.name);
  if (!emitter) return;  // the emission releases its chain and object
  Activate(emitter);
  emitter->AddEmission(emission);
}

void CPParticlesManager::StartFollowUp(const SPEffectDesc& desc, const gfx::D3DXVECTOR3& origin, float angle) {
  CPParticleEmitter* emitter = GetEmitter(desc.name);
  if (!emitter) return;
  Activate(emitter);
  // A follow-up starts at the head's position plus its own offset, with the head's angle and
  // without a hit test.
  emitter->StartParticle(origin + desc.position, desc.velocity, desc.acceleration, angle);
}

CPSmartPtr<CPParticleSystemBase> CPParticlesManager::CloneFlame(int32_t flameType) {
  // Types are indices into the flames in file order. With three flame lines, types 0 to 2 give a
  // fresh copy and anything else gives null.
  if (flameType < 0 || static_cast<size_t>(flameType) >= m_Flames.size()) return nullptr;
  return m_Flames[static_cast<size_t>(flameType)]->CloneSystem();
}

void CPParticlesManager::UpdateLauncher() {
  CPSmartPtr<CPRenderBlock> frame = g_pRender ? g_pRender->GetRenderBlock() : nullptr;
  size_t kept = 0;
  for (size_t i = 0; i < m_ActiveEmitters.size(); ++i) {
    CPSmartPtr<CPParticleEmitter>& emitter = m_ActiveEmitters[i];
    emitter->UpdateParticles(g_FrameDelta);
    // An emptied emitter drops its active flag, so its next emission lists it again. The others
    // keep their order.
    if (!emitter->HasParticles()) {
      emitter->SetActive(false);
      continue;
    }
    if (frame) frame->AddRenderPart(emitter.Get());
    if (kept != i) m_ActiveEmitters[kept] = std::move(emitter);
    ++kept;
  }
  m_ActiveEmitters.resize(kept);
}
