// The racer against the level's bonus objects: which side takes which bonus
// and which hazard hits whom, the effects of each pick-up, the bumper's
// bursts, the halo's gate, the spinner box of "empty" and the "uaz" box.
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/PRender.h"
#include "tests/racing/racer/PlayerTestSupport.h"

namespace racertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture that puts bonus objects into the level data's bonus list, which PickUpBonuses scans, and
// checks whether an object is still in that list after a pass.
class RacerBonus : public RacerTest {
 protected:
  // A bonus object of half side 0.5 at the point; its kind given by its own
  // name or by a child of that name (a grandchild for `deep`).
  CPSmartPtr<CPGameObject> Bonus(const std::string& name, const std::string& child, const D3DXVECTOR3& at,
                                 bool deep = false) {
    CPSmartPtr<CPGameObject> bonus = new CPGameObject(name);
    // Half side 0.5 is the bonus's share of the contact sum; with the racer's 1 it gives the reach
    // (1 + 0.5) / 3.3 = 0.45 used below.
    bonus->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
    bonus->shadow = false;
    if (!child.empty()) {
      CPSmartPtr<CPGameObject> holder = bonus;
      // With deep set, a "part" object sits between the bonus and the marker, so the kind is found
      // two levels down.
      if (deep) {
        CPSmartPtr<CPGameObject> middle = new CPGameObject("part");
        middle->shadow = false;
        bonus->AddChild(middle);
        holder = middle;
      }
      CPSmartPtr<CPGameObject> marker = new CPGameObject(child);
      marker->shadow = false;
      holder->AddChild(marker);
    }
    // The transform is updated after placing, so the box tested for contact is at the given point
    // before any pass.
    bonus->SetPosition(at);
    bonus->UpdateTransform();
    data->bonusObjects.emplace_back(bonus.Get());
    return bonus;
  }

  // Compares by object identity, so two bonuses of one kind at one place are told apart; a taken
  // bonus is one no longer found.
  bool Listed(const CPSmartPtr<CPGameObject>& bonus) const {
    for (const auto& entry : data->bonusObjects)
      if (entry.Get() == bonus.Get()) return true;
    return false;
  }
};

TEST_F(RacerBonus, EachSideTakesItsBonusesAndMeetsItsHazards) {
  // Taken means removed and reported; Ignored means left with no message, timer or lock; Hazard
  // means left and unreported, but the racer gets the four-second timer or a lock.
  enum EOutcome { kTaken, kIgnored, kHazard };
  struct Kind {
    const char* name;
    const char* child;
    const char* word;
  };
  // The word is the one reported in "main>update_bonus_list"; the last four kinds are hazards and
  // carry none.
  const Kind kinds[] = {
      {"bonus_remont", "", "repair"},
      {"b", "glow3", "axel"},
      {"b", "glow2", "brake"},
      {"b", "glow6", "minus"},
      {"b", "glow4", "plus"},
      {"b", "portal_a", "gloom"},
      {"b", "sphera", ""},
      {"b", "v_bii", ""},
      {"light", "", ""},
      {"halo", "", ""},
  };
  struct Case {
    int32_t flags;
    EOutcome outcomes[10];
  };
  // Rows list outcomes in the order of kinds. Both sides take all six pick-ups, but the hazards
  // split: the sphere and the light hit only grenvard, the v_bii spinner and the halo only
  // lumvard, and a neutral racer takes nothing and is hit by all four.
  const Case cases[] = {
      {RACER_LUMVARD, {kTaken, kTaken, kTaken, kTaken, kTaken, kTaken, kIgnored, kHazard, kIgnored, kHazard}},
      {RACER_GRENVARD,
       {kTaken, kTaken, kTaken, kTaken, kTaken, kTaken, kHazard, kIgnored, kHazard, kIgnored}},
      {RACER_NEUTRAL,
       {kIgnored, kIgnored, kIgnored, kIgnored, kIgnored, kIgnored, kHazard, kHazard, kHazard, kHazard}},
      {RACER_PLAYER | RACER_LUMVARD,
       {kTaken, kTaken, kTaken, kTaken, kTaken, kTaken, kIgnored, kHazard, kIgnored, kHazard}},
  };
  // Five leaves room for the plus bonus on a racer that starts at one ability, and one ability
  // lets the minus bonus act too.
  data->maxAbilityCount = 5;
  for (const Case& c : cases) {
    for (size_t k = 0; k < std::size(kinds); ++k) {
      SCOPED_TRACE(testing::Message()
                   << "flags " << c.flags << ", kind " << kinds[k].name << "/" << kinds[k].child);
      data->bonusObjects.clear();
      // Each kind gets its own place ten units apart along x, and the racer is put on the same
      // point so the boxes overlap.
      const D3DXVECTOR3 at(10.0f * static_cast<float>(k), 5, 0);
      CPSmartPtr<CPGameObject> bonus = Bonus(kinds[k].name, kinds[k].child, at);
      CPSmartPtr<CPPlayer> racer = Racer(at, c.flags);
      racer->abilities = 1;
      g_TotalTime += 10.0;
      racer->PickUpBonuses();
      // Sent drains the queued messages, so this holds only what this one pass sent.
      const std::vector<std::string> sent = Sent();
      switch (c.outcomes[k]) {
        case kTaken: {
          EXPECT_FALSE(Listed(bonus));
          std::vector<std::string> expected;
          EXPECT_THAT(sent, testing::Contains(std::string("main>update_bonus_list:") + kinds[k].word));
          // A show_message goes out only for a racer with the player flag: the lumvard row gets
          // none, its player twin gets one.
          const bool messaged = std::any_of(sent.begin(), sent.end(), [](const std::string& s) {
            return s.rfind("game_interface>show_message:", 0) == 0;
          });
          EXPECT_EQ(messaged, (c.flags & RACER_PLAYER) != 0);
          break;
        }
        case kIgnored:
          EXPECT_TRUE(Listed(bonus));
          EXPECT_THAT(sent, IsEmpty());
          EXPECT_EQ(racer->bonusTimer, 0.0f);
          EXPECT_FALSE(racer->locked);
          break;
        case kHazard:
          EXPECT_TRUE(Listed(bonus));
          EXPECT_THAT(sent, IsEmpty());
          // The light locks the racer; the sphere, spinner and halo set the four-second timer
          // instead, so either marks a hit.
          EXPECT_TRUE(racer->bonusTimer == 4.0f || racer->locked);
          break;
      }
    }
  }
}

TEST_F(RacerBonus, NothingIsTouchedWhileTheRaceClockStandsOrFromAfar) {
  CPSmartPtr<CPGameObject> bonus = Bonus("bonus_remont", "", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
  racer->damage = 50.0f;
  // With the race clock stopped the pass touches nothing, even a repair under a damaged racer.
  level->timeRunning = false;
  racer->PickUpBonuses();
  EXPECT_TRUE(Listed(bonus));
  level->timeRunning = true;
  // Contact needs the centres within the summed half sides over 3.3:
  // (1 + 0.5) / 3.3 = 0.45 in x.
  racer->SetPosition(D3DXVECTOR3(0.5f, 0, 0));
  racer->UpdateTransform();
  // At 0.5 in x the centres are beyond the 0.45 reach, so the bonus stays.
  racer->PickUpBonuses();
  EXPECT_TRUE(Listed(bonus));
  racer->SetPosition(D3DXVECTOR3(0.4f, 0, 0));
  racer->UpdateTransform();
  racer->PickUpBonuses();
  // At 0.4 it is reached and the repair takes 20 off: 50 becomes 30.
  EXPECT_FALSE(Listed(bonus));
  EXPECT_EQ(racer->damage, 30.0f);
}

TEST_F(RacerBonus, PickUpEffects) {
  data->maxAbilityCount = 3;
  struct Case {
    const char* name;
    const char* child;
    int32_t abilities;
    float damage;
    int32_t abilitiesAfter;
    float damageAfter;
    std::vector<std::string> sent;
  };
  // Repair takes 20 off and floors at zero (70 to 50, 15 to 0); plus and minus move abilities by
  // one within 0 and the maximum of three, and only an actual change redraws the abilities.
  const Case cases[] = {
      // Repairing 15 gives 0, not -5.
      {"bonus_remont",
       "",
       0,
       15.0f,
       0,
       0.0f,
       {"game_interface>show_message:remont!", "main>update_bonus_list:repair"}},
      {"bonus_remont",
       "",
       0,
       70.0f,
       0,
       50.0f,
       {"game_interface>show_message:remont!", "main>update_bonus_list:repair"}},
      {"b",
       "glow4",
       1,
       0.0f,
       2,
       0.0f,
       {"game_interface>redraw_abilities", "game_interface>show_message:sposobnost+1!",
        "main>update_bonus_list:plus"}},
      // At the maximum the bonus goes, with its message and report, but the
      // count and the abilities display stay.
      {"b",
       "glow4",
       3,
       0.0f,
       3,
       0.0f,
       {"game_interface>show_message:sposobnost+1!", "main>update_bonus_list:plus"}},
      {"b",
       "glow6",
       2,
       0.0f,
       1,
       0.0f,
       {"game_interface>redraw_abilities", "game_interface>show_message:sposobnost-1!",
        "main>update_bonus_list:minus"}},
      {"b",
       "glow6",
       0,
       0.0f,
       0,
       0.0f,
       {"game_interface>show_message:sposobnost-1!", "main>update_bonus_list:minus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << "/" << c.child << " " << c.abilities << " " << c.damage);
    data->bonusObjects.clear();
    Bonus(c.name, c.child, D3DXVECTOR3(0, 0, 0));
    // The player flag makes the messages go out; grenvard takes all these bonuses.
    CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER | RACER_GRENVARD);
    racer->abilities = c.abilities;
    racer->damage = c.damage;
    racer->PickUpBonuses();
    // The bonus is removed in every case, even when the cap or a zero count leaves the racer
    // unchanged.
    EXPECT_TRUE(data->bonusObjects.empty());
    EXPECT_EQ(racer->abilities, c.abilitiesAfter);
    EXPECT_EQ(racer->damage, c.damageAfter);
    // Order is checked exactly: redraw, then the message, then the report.
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(RacerBonus, AxelBrakeAndPortalStartTheirPhases) {
  Bonus("b", "glow3", D3DXVECTOR3(0, 0, 0), true);  // a grandchild counts
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
  // Throttle 1 and steering 0.3, so the axel can be seen to clear the one and keep the other.
  racer->SetControls(1.0f, 0.3f);
  racer->PickUpBonuses();
  // The axel halts the racer and arms a timed release with release time 2.
  EXPECT_TRUE(racer->halted);
  EXPECT_EQ(racer->throttle, 0.0f);
  EXPECT_EQ(racer->steering, 0.3f);
  EXPECT_TRUE(racer->timedRelease);
  EXPECT_EQ(racer->releaseTime, 2.0f);

  CPSmartPtr<CPGameObject> left = new CPGameObject("lflarerear"), right = new CPGameObject("rflarerear");
  racer->AddChild(left);
  racer->AddChild(right);
  left->visible = false;
  Bonus("b", "glow2", D3DXVECTOR3(0, 0, 0));
  racer->PickUpBonuses();
  // The brake turns the flare phase on with its time at zero and leaves the right flare hidden.
  EXPECT_TRUE(racer->brakeFlaresOn);
  EXPECT_EQ(racer->brakeFlareTime, 0.0f);
  EXPECT_FALSE(right->visible);

  // The portal of a racer nobody watches hides it.
  Sent();
  Bonus("b", "portal_a", D3DXVECTOR3(0, 0, 0));
  racer->PickUpBonuses();
  EXPECT_TRUE(racer->inVelmor);
  // No racer is viewed yet, so the portal hides this one, skips the velmor effect and sends only
  // the report.
  EXPECT_FALSE(racer->visible);
  EXPECT_FALSE(racer->velmorEffectOn);
  EXPECT_THAT(Sent(), ElementsAre("main>update_bonus_list:gloom"));

  // The viewed racer sees the velmor instead, and the traffic stops.
  CPSmartPtr<CPRender> render = new CPRender();
  CPSmartPtr<CPPlayer> viewed = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER | RACER_LUMVARD);
  // Marking the racer as viewed switches the portal to the visible velmor branch.
  level->viewedRacer = viewed.Get();
  Bonus("b", "portal_a", D3DXVECTOR3(0, 0, 0));
  viewed->PickUpBonuses();
  EXPECT_TRUE(viewed->inVelmor);
  EXPECT_TRUE(viewed->visible);
  EXPECT_TRUE(viewed->velmorEffectOn);
  EXPECT_FALSE(level->trafficActive);
  EXPECT_THAT(Sent(), ElementsAre("game_interface>show_message:uron_x2!", "main>update_bonus_list:gloom"));
  // The velmor turns motion blur on at strength 0.3 and alpha 150.
  EXPECT_TRUE(render->IsMotionBlurOn());
  EXPECT_EQ(render->GetMotionBlurStrength(), 0.3f);
  EXPECT_EQ(render->GetMotionBlurAlpha(), 150);
  render = nullptr;
  CollectGarbage();
}

TEST_F(RacerBonus, TakingAnEntryGoesOnWithTheNextAndSkipsEmptyOnes) {
  // A null entry at the front is skipped and stays in place.
  data->bonusObjects.emplace_back(nullptr);
  CPSmartPtr<CPGameObject> first = Bonus("bonus_remont", "", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPGameObject> second = Bonus("bonus_remont", "", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPGameObject> far = Bonus("bonus_remont", "", D3DXVECTOR3(50, 0, 0));
  CPSmartPtr<CPGameObject> third = Bonus("b", "glow4", D3DXVECTOR3(0, 0, 0));
  data->maxAbilityCount = 2;
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
  racer->damage = 90.0f;
  // One pass takes every bonus in reach, not just the first: two repairs take 90 to 50, the plus
  // lifts abilities from 0 to 1 under the maximum of two, and the bonus at x 50 stays.
  racer->PickUpBonuses();
  ASSERT_EQ(data->bonusObjects.size(), 2u);
  // The survivors keep their order: the null entry, then the far bonus.
  EXPECT_EQ(data->bonusObjects[0].Get(), nullptr);
  EXPECT_EQ(data->bonusObjects[1].Get(), far.Get());
  EXPECT_EQ(racer->damage, 50.0f);
  EXPECT_EQ(racer->abilities, 1);
}

TEST_F(RacerBonus, ABumperBurstIsTenImpulsesAndANewOneStartsAfterASecond) {
  CPSmartPtr<CPGameObject> sphere = Bonus("ball", "sphera", D3DXVECTOR3(0, 0, 0));
  // The sphere's box is 7 x 7: (1 + 3.5) / 3.3 = 1.36 reaches this racer.
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(1.2f, 0.5f, 0), RACER_GRENVARD);
  // Twelve passes a tenth of a second apart run from 100.1 to 101.2.
  g_TotalTime = 100.0;
  for (int i = 0; i < 12; ++i) {
    g_TotalTime += 0.1;
    racer->PickUpBonuses();
  }
  // A burst is ten impulses; the tenth, at 101.0, is the stored burst time and the two passes
  // after it add none.
  EXPECT_EQ(racer->bumpCount, 10);
  EXPECT_NEAR(racer->bumpTime, 101.0, 1e-9);
  // The direction is the racer's offset from the sphere, (1.2, 0.5), not scaled to unit length.
  EXPECT_NEAR(racer->bumpDirection.x, 1.2f, 1e-6f);
  EXPECT_NEAR(racer->bumpDirection.y, 0.5f, 1e-6f);
  EXPECT_TRUE(Listed(sphere));

  // Pressed on without a pause: nothing more.
  g_TotalTime = 101.9;
  // 101.9 is only 0.9 s after the last impulse, too soon for a new burst.
  racer->PickUpBonuses();
  EXPECT_EQ(racer->bumpCount, 10);
  // A second later a new burst starts from its own direction.
  racer->SetPosition(D3DXVECTOR3(-1.0f, 0.0f, 0));
  racer->UpdateTransform();
  // 102.0 is a full second after 101.0, so a new burst starts at count one with the new offset
  // (-1, 0).
  g_TotalTime = 102.0;
  racer->PickUpBonuses();
  EXPECT_EQ(racer->bumpCount, 1);
  EXPECT_NEAR(racer->bumpDirection.x, -1.0f, 1e-6f);
  EXPECT_NEAR(racer->bumpDirection.y, 0.0f, 1e-6f);
}

TEST_F(RacerBonus, AHaloPushesAtMostEveryFifthOfASecond) {
  // Records each emission of the "wall" effect so its place and parameters can be checked.
  RecordingEmitter& wall = Emitter("wall");
  CPSmartPtr<CPGameObject> halo = Bonus("halo", "", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0.1f, 0, 0), RACER_LUMVARD);
  g_TotalTime = 50.0;
  // First contact at 50 emits once, stamps the halo time and sets the four-second timer.
  racer->PickUpBonuses();
  ASSERT_EQ(wall.emissions.size(), 1u);
  EXPECT_EQ(racer->haloTime, 50.0);
  EXPECT_EQ(racer->bonusTimer, 4.0f);
  const auto& w = wall.emissions[0];
  // One unit from the racer towards the halo.
  EXPECT_NEAR(w.position.x, -0.9f, 1e-5f);
  EXPECT_EQ(w.params[0], 4.0f);
  EXPECT_GE(w.params[1], 0.4f);
  EXPECT_LE(w.params[1], 2.2f);
  EXPECT_EQ(w.params[2], 0.5f);
  EXPECT_TRUE(w.flags[0]);
  // 0.1 s after the last push is too soon; at 0.2 s a second push follows.
  g_TotalTime = 50.1;
  racer->PickUpBonuses();
  EXPECT_EQ(wall.emissions.size(), 1u);
  g_TotalTime = 50.2;
  racer->PickUpBonuses();
  EXPECT_EQ(wall.emissions.size(), 2u);
  EXPECT_TRUE(Listed(halo));
}

TEST_F(RacerBonus, ALightLocksTheRacerUntilTheTimedReleaseFourSecondsLater) {
  Bonus("light", "", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_GRENVARD);
  racer->releaseTime = 3.0f;
  racer->PickUpBonuses();
  // The light locks the racer, arms the timed release and sets the release time, set to 3
  // beforehand, back to zero.
  EXPECT_TRUE(racer->locked);
  EXPECT_TRUE(racer->timedRelease);
  EXPECT_EQ(racer->releaseTime, 0.0f);
}

TEST_F(RacerBonus, EmptyTouchesWithItsSpinnersBoxAndWithoutOneNever) {
  // "empty" has its spinner two levels down at (20, 0, 0); its own box is
  // at the origin.
  CPSmartPtr<CPGameObject> empty = Bonus("empty", "", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPGameObject> arm = new CPGameObject("arm");
  CPSmartPtr<CPGameObject> spinner = new CPGameObject("v_bii");
  spinner->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
  arm->shadow = spinner->shadow = false;
  empty->AddChild(arm);
  arm->AddChild(spinner);
  spinner->SetPosition(D3DXVECTOR3(20, 0, 0));
  empty->SetPosition(D3DXVECTOR3(0, 0, 0));
  empty->UpdateTransform();

  CPSmartPtr<CPPlayer> atOrigin = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
  atOrigin->PickUpBonuses();
  // The own box of "empty" at the origin is not used: a racer there is not hit.
  EXPECT_EQ(atOrigin->bonusTimer, 0.0f);
  // k = 0.8: (1 + 0.5) / 0.8 = 1.875 reaches from 21.8.
  CPSmartPtr<CPPlayer> near = Racer(D3DXVECTOR3(21.8f, 0, 0), RACER_LUMVARD);
  near->PickUpBonuses();
  // 21.8 - 20 = 1.8 lies within the 1.875 reach, so the spinner's box gives the hit and the timer.
  EXPECT_EQ(near->bonusTimer, 4.0f);

  // Without a spinner "empty" is never touched, whatever else it holds.
  data->bonusObjects.clear();
  Bonus("empty", "glow4", D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
  data->maxAbilityCount = 5;
  racer->PickUpBonuses();
  // Neither taken nor applied: the list keeps its entry and abilities stay 0 though the maximum is
  // five.
  EXPECT_EQ(data->bonusObjects.size(), 1u);
  EXPECT_EQ(racer->abilities, 0);
}

TEST_F(RacerBonus, UazIsTestedWithItsFirstBox) {
  // The render box at the racer's place; the collision box (its part) 20
  // units along x.
  auto Uaz = [&](const std::string& name) {
    CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
    racer->name = name;
    // The first part box sits 20 units along x with half sides 1, 2 and 0.75.
    CPSmartPtr<CPObb> part = new CPObb(D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(1.0f, 2.0f, 0.75f));
    racer->parts.push_back(part);
    racer->SetPosition(D3DXVECTOR3(0, 0, 0.001f));
    racer->UpdateTransform();
    return racer;
  };
  CPSmartPtr<CPGameObject> atPart = Bonus("bonus_remont", "", D3DXVECTOR3(20, 0, 0));
  CPSmartPtr<CPPlayer> uaz = Uaz("uaz");
  // A racer named "uaz" is tested with its first part, so it reaches the repair at x 20.
  uaz->PickUpBonuses();
  EXPECT_FALSE(Listed(atPart));

  CPSmartPtr<CPGameObject> again = Bonus("bonus_remont", "", D3DXVECTOR3(20, 0, 0));
  CPSmartPtr<CPPlayer> other = Uaz("zil");
  // Any other name is tested with its own box at the origin, far from x 20, so the bonus stays.
  other->PickUpBonuses();
  EXPECT_TRUE(Listed(again));
}

}  // namespace
}  // namespace racertest
