#include "game/PWeaponsSystem.h"

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/render/PTextureBlock.h"
#include "game/PLevel.h"
#include "game/PShotGExplosion.h"
#include "game/PShotRocket.h"
#include "game/PShotSExplosion.h"
#include "game/PShotSRocket.h"
#include "game/PShotSimple.h"

CPWeaponsSystem* g_pWeapons = nullptr;

CPWeaponsSystem::CPWeaponsSystem(const std::string& fileName) : m_FileName(fileName) {
  g_pWeapons = this;
}

CPWeaponsSystem::~CPWeaponsSystem() {
  m_LiveShots.clear();
  m_Pools.Clear();
  if (g_pWeapons == this) g_pWeapons = nullptr;
}

std::vector<std::string> CPWeaponsSystem::SplitParameters(const std::string& parameters) {
  std::vector<std::string> tokens;
  CPTokenizer tokenizer(parameters, ";", true);
  std::string token;
  while (tokenizer.NextToken(token)) tokens.push_back(token);
  return tokens;
}

bool CPWeaponsSystem::Start() {
  CPDataFile file(m_FileName, /*scrambled=*/false);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Cannot load %s; the game has no weapons\n", m_FileName.c_str());
    return false;
  }

  CPTextStream stream(file.GetData(), file.GetSize());
  std::string line, name, kind, parameters, more;
  while (stream.ReadLine(line)) {
    CPTokenizer words(line, " ", true);
    name.clear(), kind.clear(), parameters.clear();
    words.NextToken(name);
    words.NextToken(kind);
    words.NextToken(parameters);
    // Blanks inside the parameter list do not count.
    while (words.NextToken(more)) parameters += more;

    CPSmartPtr<CPShot> prototype = CreateShot(name, kind, parameters);
    if (!prototype) {
      LogPrint(GetLog(), 0, "%s: a line of the unknown shot kind \"%s\" makes no weapon: %s\n",
               m_FileName.c_str(), kind.c_str(), line.c_str());
      continue;
    }
    m_Pools[name].push_back(prototype);
  }
  return CPTask::Start();
}

CPSmartPtr<CPShot> CPWeaponsSystem::CreateShot(const std::string& weaponName, const std::string& kind,
                                               const std::string& parameters) {
  const std::vector<std::string> tokens = SplitParameters(parameters);
  CPSmartPtr<CPShot> shot = NewShot(kind, weaponName);
  if (!shot) return shot;
  // A kind that cannot use all of its parameters still makes its shot.
  shot->SetParams(tokens);
  return shot;
}

CPSmartPtr<CPShot> CPWeaponsSystem::NewShot(const std::string& kind, const std::string& weaponName) {
  if (kind == "simple") return new CPShotSimple(weaponName);
  if (kind == "s_explosion") return new CPShotSExplosion(weaponName);
  if (kind == "g_explosion") return new CPShotGExplosion(weaponName);
  if (kind == "rocket") return new CPShotRocket(weaponName);
  if (kind == "srocket") return new CPShotSRocket(weaponName);
  return CPSmartPtr<CPShot>();
}

void CPWeaponsSystem::Fire(const std::string& weaponName, const gfx::D3DXVECTOR3& position,
                           const gfx::D3DXVECTOR3& direction) {
  ShotList& pool = m_Pools[weaponName];
  CPSmartPtr<CPShot> shot;
  if (pool.size() == 1) {
    // The prototype itself is never launched: a new shot is made of it.
    shot = pool.front()->Clone();
  } else if (pool.size() >= 2) {
    shot = std::move(pool.back());
    pool.pop_back();
  }
  if (!shot) return;
  shot->Launch(position, direction);
  (m_bDeferring ? m_Deferred : m_LiveShots).push_back(std::move(shot));
}

void CPWeaponsSystem::ReturnToPool(const CPSmartPtr<CPShot>& shot) {
  m_Pools[shot->GetWeaponName()].push_back(shot);
}

void CPWeaponsSystem::Update() {
  CPSmartPtr<CPRenderBlock> block = g_pRender != nullptr ? g_pRender->GetRenderBlock() : nullptr;
  // The size is read again at every step: impact weapons fired by shots of
  // this pass are appended and updated in the same pass. Survivors move up
  // over the finished ones, keeping their order.
  // Shots fired by such a shot wait for the next pass, so a weapon whose
  // impact fires itself cannot keep one pass going for ever.
  const size_t firedBefore = m_LiveShots.size();
  // No enemy moves while the shots fly: their hit tests may use a grid of
  // the enemies made once for the pass.
  CPLevel::CPHitPass hitPass(GetLevel());
  size_t kept = 0;
  for (size_t i = 0; i < m_LiveShots.size(); ++i) {
    // A reference of our own: Fire may grow the list while the shot runs.
    CPSmartPtr<CPShot> shot = m_LiveShots[i];
    m_bDeferring = i >= firedBefore;
    const bool lives = shot->Update();
    m_bDeferring = false;
    if (lives) {
      if (block) block->AddObjectTree(shot);
      if (kept != i) m_LiveShots[kept] = std::move(m_LiveShots[i]);
      ++kept;
    } else {
      ReturnToPool(shot);
    }
  }
  m_LiveShots.resize(kept);
  for (CPSmartPtr<CPShot>& shot : m_Deferred) m_LiveShots.push_back(std::move(shot));
  m_Deferred.clear();
}

void CPWeaponsSystem::ClearShots() {
  for (const CPSmartPtr<CPShot>& shot : m_LiveShots) ReturnToPool(shot);
  m_LiveShots.clear();
}
