#include "engine/scene/PParticlesManager.h"

#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"

CPParticlesManager* g_pParticles = nullptr;

CPParticlesManager::CPParticlesManager() {
  g_pParticles = this;
}

CPParticlesManager::~CPParticlesManager() {
  m_Active.clear();
  m_Kinds.Clear();
  if (g_pParticles == this) g_pParticles = nullptr;
}

bool CPParticlesManager::Start() {
  CPDataFile file(kFileName);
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
  CPSmartPtr<CPRenderBlock> frame = g_pRender ? g_pRender->GetRenderBlock() : nullptr;
  // Objects that ran out of particles leave; the others keep their order.
  size_t kept = 0;
  for (size_t i = 0; i < m_Active.size(); ++i) {
    CPSmartPtr<CPParticlesObject>& object = m_Active[i];
    object->UpdateParticles();
    if (!object->HasParticles()) continue;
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
  particle.fade = emission.fade == 0.0f ? 0 : 1;

  CPSmartPtr<CPParticlesObject>* object = m_Kinds.Find(kind);
  if (!object || !*object) return;
  if (!(*object)->HasParticles()) m_Active.push_back(*object);
  (*object)->AddParticle(particle);
}

void CPParticlesManager::Clear() {
  for (const auto& object : m_Active) object->FreeParticles();
  m_Active.clear();
}

CPParticlesObject* CPParticlesManager::GetKind(std::string_view kind) const {
  const CPSmartPtr<CPParticlesObject>* object = m_Kinds.Find(kind);
  return object ? object->Get() : nullptr;
}
