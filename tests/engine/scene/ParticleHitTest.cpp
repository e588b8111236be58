// The hit test an effect descriptor hands to its particle: the emitter calls
// it with the owner after every move, the test sees the move and may retire
// the particle, and the owner is held exactly as long as a particle needs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"

namespace {

using gfx::D3DXVECTOR3;

// An owner that counts the calls and keeps what each one saw.
class Watcher : public CPObject {
 public:
  int GetSize() const override { return 4; }
  std::string GetDescription() const override { return "Watcher"; }

  struct Seen {
    D3DXVECTOR3 position, previous;
    float radius;
  };
  std::vector<Seen> seen;
  // The call on which the particle is retired (0: never).
  size_t retireOn = 0;
};

void Watch(CPObject& owner, SPEmitterParticle& particle) {
  Watcher& watcher = static_cast<Watcher&>(owner);
  watcher.seen.push_back(Watcher::Seen{particle.position, particle.previous, particle.size});
  if (watcher.seen.size() == watcher.retireOn) particle.age = 1000.0f;
}

class ParticleHit : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    manager_ = new CPParticlesManager();
    SPEmitterLook look;
    look.size = 0.5f;
    look.lifetime = 10.0f;
    emitter_ = new CPParticleEmitter("firethrower", nullptr, look);
    manager_->AddEmitter(emitter_);
    watcher_ = new Watcher();
  }
  void TearDown() override {
    emitter_ = nullptr;
    manager_ = nullptr;
    watcher_ = nullptr;
    g_FrameDelta = 0.0f;
    for (int i = 0; i < 4; ++i) CollectGarbage();
    SetProgram(EProgram::Game);
  }

  // A flame from the origin along +x at 2 units a second, with the test.
  void EmitFlame() {
    SPEffectDesc desc;
    desc.name = "firethrower";
    desc.velocity = D3DXVECTOR3(2, 0, 0);
    desc.hitCallback.function = Watch;
    desc.hitCallback.owner = watcher_.Get();
    desc.next = std::make_unique<SPEffectDesc>();
    desc.next->name = "firethrower";
    manager_->Emit(desc);
  }
  void Frame(float seconds) {
    g_FrameDelta = seconds;
    manager_->Update();
  }

  CPSmartPtr<CPParticlesManager> manager_;
  CPSmartPtr<CPParticleEmitter> emitter_;
  CPSmartPtr<Watcher> watcher_;
};

TEST_F(ParticleHit, TheTestSeesEachMoveOfItsParticleOnly) {
  EmitFlame();
  // The particle and its follow-up, which carries no test.
  ASSERT_EQ(emitter_->GetParticles().size(), 2u);
  EXPECT_TRUE(watcher_->seen.empty()) << "no test before the first move";
  Frame(0.5f);
  Frame(0.25f);
  ASSERT_EQ(watcher_->seen.size(), 2u);
  EXPECT_EQ(watcher_->seen[0].previous, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(watcher_->seen[0].position, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(watcher_->seen[1].previous, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(watcher_->seen[1].position, D3DXVECTOR3(1.5f, 0, 0));
  EXPECT_EQ(watcher_->seen[1].radius, 0.5f);
}

TEST_F(ParticleHit, AParticleAgedPastItsLifeByTheTestLeavesAtOnceAndLetsTheOwnerGo) {
  watcher_->retireOn = 2;
  EmitFlame();
  Frame(0.1f);
  EXPECT_EQ(emitter_->GetParticles().size(), 2u);
  // The particle holds the owner beside the test's own reference.
  EXPECT_EQ(watcher_->GetRefCount(), 2);
  Frame(0.1f);
  ASSERT_EQ(emitter_->GetParticles().size(), 1u) << "the follow-up stays";
  EXPECT_FALSE(emitter_->GetParticles().front().hitCallback);
  EXPECT_EQ(watcher_->GetRefCount(), 1);
  Frame(0.1f);
  EXPECT_EQ(watcher_->seen.size(), 2u);
}

TEST_F(ParticleHit, AnEmissionToAnUnknownEmitterKeepsNoOwner) {
  SPEffectDesc desc;
  desc.name = "nobody";
  desc.hitCallback.function = Watch;
  desc.hitCallback.owner = watcher_.Get();
  manager_->Emit(desc);
  desc.hitCallback.owner = nullptr;
  EXPECT_EQ(watcher_->GetRefCount(), 1);
  // A callback without an owner or without a function is no test.
  SPParticleHitCallback empty;
  EXPECT_FALSE(empty);
  empty.function = Watch;
  EXPECT_FALSE(empty);
}

}  // namespace
