// The weapon, shot and bonus script functions: shots and explosions through
// the shot factory, the super weapon, bonus rolls, weapon cycling and the
// triggers, the arc shot, the sides still in the fight and the bonus list.
#include <gmock/gmock.h>

#include "racing/racer/PLightningShot.h"
#include "racing/racer/PShot.h"
#include "tests/racing/racer/RecordingShot.h"
#include "tests/racing/script/EnemyTestSupport.h"

namespace {

using enemytest::D3DXVECTOR3;
using enemytest::EnemyScriptTest;
using enemytest::Texts;

class WeaponFunctions : public EnemyScriptTest {};

// ---- The arc shot ------------------------------------------------------------

TEST_F(WeaponFunctions, StartLightingMakesALaunchedArcHeldForTheScript) {
  ASSERT_EQ(Run("arc = StartLighting('bolt', 1, 2, 3, 0, 2, 0)"), "");
  CPLightningShot* arc = Global<CPLightningShot>("arc");
  ASSERT_NE(arc, nullptr);
  ASSERT_TRUE(CPObject::IsLive(arc));
  EXPECT_EQ(arc->GetWeaponName(), "bolt");
  EXPECT_EQ(arc->GetName(), "CPShot");
  EXPECT_EQ(arc->GetSpeed(), 10.0f);
  EXPECT_EQ(arc->GetArcDamage(), 10.0f);
  EXPECT_EQ(arc->GetHalfWidth(), 1.5f);
  EXPECT_EQ(arc->GetTexture(), "razlom.dds");
  EXPECT_EQ(arc->GetEffect(), "light_nofog.fx");
  EXPECT_EQ(arc->GetMaterialFlags(), 103);
  EXPECT_EQ(arc->GetHitEffect(), "sparks");
  EXPECT_EQ(arc->GetSoundSpec(), "morvald.wav");
  EXPECT_FALSE(arc->IsSound2D());
  EXPECT_EQ(arc->GetStartPoint(), D3DXVECTOR3(1, 2, 3));
  // The direction of growth is kept as given, not normalised.
  EXPECT_EQ(arc->GetLaunchDirection(), D3DXVECTOR3(0, 2, 0));
  // The script's reference is the only one left.
  arc->Release();
  CollectGarbage();
  EXPECT_FALSE(CPObject::IsLive(arc));
}

TEST_F(WeaponFunctions, UpdateTrasserGrowsTheArcUntilItStrikesARacer) {
  MakeLevel();
  racertest::RecordTemplates(*GetShotFactory(), {"sparks"});
  CPSmartPtr<CPPlayer> target = Opponent(D3DXVECTOR3(4.5f, 0, 0), RACER_GRENVARD);
  g_FrameDelta = 0.1f;
  SetHandle("target", target.Get());
  ASSERT_EQ(Run("arc = StartLighting('bolt', 0, 0, 0, 1, 0, 0)"), "");
  CPLightningShot* arc = Global<CPLightningShot>("arc");
  // One unit a frame: the head reaches the box (x from 3.5) on the fourth.
  EXPECT_EQ(Calls("for i = 1, 3 do R(UpdateTrasser(arc)) end"), (Texts{"1", "1", "1"}));
  EXPECT_EQ(arc->GetHead(), D3DXVECTOR3(3, 0, 0));
  EXPECT_EQ(Calls("local status, struck = UpdateTrasser(arc) R(status, struck == target)"),
            (Texts{"0", "true"}));
  arc->Release();
}

TEST_F(WeaponFunctions, UpdateTrasserReportsTheEndOfGrowthAndNoArc) {
  g_FrameDelta = 0.5f;
  ASSERT_EQ(Run("arc = StartLighting('bolt', 0, 0, 0, 0, 1, 0)"), "");
  CPLightningShot* arc = Global<CPLightningShot>("arc");
  // 5 units a frame: grown 20 after four, past it on the fifth.
  EXPECT_EQ(Calls("for i = 1, 6 do R(UpdateTrasser(arc)) end"), (Texts{"1", "1", "1", "1", "-1", "-1"}));
  EXPECT_EQ(Calls("R(UpdateTrasser(nil))"), Texts{"-1"});
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  SetHandle("crate", crate.Get());
  EXPECT_EQ(Calls("R(UpdateTrasser(crate))"), Texts{"-1"});
  arc->Release();
}

}  // namespace
