// The game object's script events, through a real script manager and script
// tasks stepped by the kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "tests/engine/script/ScriptFixture.h"

using gfx::D3DXMATRIX;
using scripttest::Records;
using scripttest::Texts;

namespace {

std::string Address(const CPSmartPtr<CPGameObject>& o) {
  return std::to_string(reinterpret_cast<intptr_t>(o.Get()));
}

// Keys 0, 10, 20 along x, half a second apart: one segment plays.
CPSmartPtr<CPPartAnimation> ShortAnimation(CPGameObject* target) {
  D3DXMATRIX k0, k1, k2;
  gfx::D3DXMatrixTranslation(&k0, 0, 0, 0);
  gfx::D3DXMatrixTranslation(&k1, 10, 0, 0);
  gfx::D3DXMatrixTranslation(&k2, 20, 0, 0);
  CPSmartPtr<CPPartAnimation> a(new CPPartAnimation);
  a->SetKeys({k0, k1, k2}, {0.5f, 0.5f, 0.5f});
  a->target = target;
  return a;
}

class GameObjectEvents : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    WriteScript("ship", scripttest::kCommandReader);
    WriteList("ship t_level enemies\n");
    ASSERT_TRUE(manager->LoadList());
    script = manager->GetScript("ship");
    ASSERT_TRUE(script);
  }
  void TearDown() override {
    g_FrameDelta = 0.0f;
    script = nullptr;
    delete manager;
    manager = nullptr;
    ScriptTest::TearDown();
    for (int i = 0; i < 8 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }
  void Pass(float seconds = 0.0f) {
    g_FrameDelta = seconds;
    kernel->RunPass();
  }

  CPScriptManager* manager = new CPScriptManager;
  CPSmartPtr<CPLuaScript> script;
};

TEST_F(GameObjectEvents, AddAnimationEndAndDeleteReachTheScriptInOrder) {
  CPSmartPtr<CPGameObject> ship(new CPGameObject("ship"));
  ship->AddAnimation("fire", ShortAnimation(ship.Get()));
  ship->SetScript(script);
  EXPECT_FALSE(script->IsRunning());

  ship->AddToScene(20);
  EXPECT_TRUE(script->IsRunning());  // the object starts its script
  EXPECT_EQ(script->GetPriority(), 20);
  EXPECT_TRUE(Listed(script));
  EXPECT_EQ(ship->GetRefCount(), 2);  // one reference is the script's
  ship->AddToScene(20);               // no second "add_object"
  EXPECT_EQ(ship->GetRefCount(), 2);

  ship->SetAnimation("fire");
  Pass(0.3f);  // the script reads "add_object"; the animation moves
  EXPECT_NEAR(ship->localMatrix._41, 6, 1e-4);
  Pass(0.3f);  // the animation passes its last key after the script ran
  ship->RemoveFromScene();
  ship->RemoveFromScene();  // no second "delete_object"
  Pass();

  const std::string a = Address(ship);
  EXPECT_EQ(Records(), (Texts{"add_object:" + a, "animation_end:" + a, "delete_object:" + a}));
  EXPECT_TRUE(Listed(script));  // the script keeps running
  ship->Release();              // what the script function Release does
}

TEST_F(GameObjectEvents, ClonesSharingAScriptAreToldApartByTheirAddresses) {
  CPSmartPtr<CPGameObject> proto(new CPGameObject("enemy"));
  proto->SetScript(script);
  CPSmartPtr<CPGameObject> first(new CPGameObject(""));
  CPSmartPtr<CPGameObject> second(new CPGameObject(""));
  first->CloneFrom(proto);
  second->CloneFrom(proto);
  EXPECT_EQ(first->GetScript(), script);

  // A running script keeps its place and priority.
  script->SetPriority(5);
  ASSERT_TRUE(kernel->AddTask(script));
  first->AddToScene(40);
  second->AddToScene(40);
  EXPECT_EQ(script->GetPriority(), 5);
  second->OnAnimationEnd();
  Pass();

  EXPECT_EQ(Records(), (Texts{"add_object:" + Address(first), "add_object:" + Address(second),
                              "animation_end:" + Address(second)}));
  first->RemoveFromScene();
  second->RemoveFromScene();
  first->Release();
  second->Release();
}

TEST_F(GameObjectEvents, AnObjectFreedInTheSceneSaysGoodbye) {
  CPSmartPtr<CPGameObject> ship(new CPGameObject("ship"));
  ship->SetScript(script);
  ship->AddToScene(20);
  const std::string a = Address(ship);
  ship->Release();  // the script lets go
  ship = nullptr;   // and so does everyone else: freed at the end of the pass
  Pass();
  Pass();
  EXPECT_EQ(Records(), (Texts{"add_object:" + a, "delete_object:" + a}));
}

}  // namespace
