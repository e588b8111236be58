// The grid of flying enemies that the weapons system's hit pass uses: inside
// a pass the level's segment tests give exactly the answers of the walk over
// every enemy (hit object, root, distance and plane, ties included), an
// enemy that stops or starts flying during a pass is seen at once, a grid
// does not outlive its pass, and the grid's own odd cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PObb.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "game/PEnemyGrid.h"
#include "game/PLevel.h"

namespace {

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

// An enemy of one collision box of the given half-size round (x, y), turned
// about z by `angle`.
CPSmartPtr<CPGameObject> Enemy(const std::string& name, float x, float y, float half, float angle = 0.0f) {
  CPSmartPtr<CPGameObject> object = new CPGameObject(name);
  object->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(half, half * 0.6f, 0.1f)));
  D3DXMATRIX turn, at;
  gfx::D3DXMatrixRotationZ(&turn, angle);
  gfx::D3DXMatrixTranslation(&at, x, y, 0);
  object->Place(turn * at);
  return object;
}

// A small deterministic sequence in [0, 1).
class Sequence {
 public:
  float Next() {
    m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(m_State >> 40) / static_cast<float>(1ull << 24);
  }
  float Between(float low, float high) { return low + (high - low) * Next(); }

 private:
  uint64_t m_State = 7;
};

struct SPAnswer {
  int result = -1;
  const CPGameObject* hit = nullptr;
  const CPGameObject* root = nullptr;
  float distance = 0.0f;
  gfx::D3DXPLANE plane;
};

class EnemyGrid : public testing::Test {
 protected:
  void SetUp() override {
    kernel_ = std::make_unique<CPKernel>();
    level_ = std::make_unique<CPLevel>();
    level_->Start();
  }
  void TearDown() override {
    level_.reset();
    paths_.clear();
    kernel_.reset();
    for (int i = 0; i < 6; ++i) CollectGarbage();
  }

  // The enemy flies the path of that number.
  void Fly(int path, const CPSmartPtr<CPGameObject>& enemy) {
    while (static_cast<int>(paths_.size()) <= path)
      paths_.push_back(new CPGameObject("path" + std::to_string(paths_.size())));
    level_->AddFollower(paths_[static_cast<size_t>(path)].Get(), enemy);
  }

  SPAnswer Test(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float distance) {
    CPRayQuery query;
    query.origin = origin;
    query.direction = direction;
    query.distance = distance;
    query.hitPlane = gfx::D3DXPLANE(9, 9, 9, 9);
    SPAnswer answer;
    answer.result = level_->TestSegmentEnemies(query);
    answer.hit = query.hitObject.Get();
    answer.root = query.hitRoot.Get();
    answer.distance = query.distance;
    answer.plane = query.hitPlane;
    return answer;
  }

  static void ExpectSame(const SPAnswer& walk, const SPAnswer& grid, const std::string& what) {
    EXPECT_EQ(grid.result, walk.result) << what;
    EXPECT_EQ(grid.hit, walk.hit) << what;
    EXPECT_EQ(grid.root, walk.root) << what;
    EXPECT_EQ(grid.distance, walk.distance) << what;
    EXPECT_TRUE(grid.plane == walk.plane) << what;
  }

  std::unique_ptr<CPKernel> kernel_;
  std::unique_ptr<CPLevel> level_;
  std::vector<CPSmartPtr<CPGameObject>> paths_;
};

TEST_F(EnemyGrid, InsideAHitPassTheSegmentTestsAnswerAsTheWalkOverEveryEnemy) {
  Sequence r;
  std::vector<CPSmartPtr<CPGameObject>> enemies;
  // Crowded rings of small turned enemies, as formations fly; every fifth
  // one has a twin on the same spot, so that two hits at the same distance
  // are decided by the order of the walk.
  for (int i = 0; i < 600; ++i) {
    const float ring = static_cast<float>(i % 6), a = r.Between(0.0f, 6.2831855f);
    const float x = -5.0f + 2.0f * ring + std::cos(a),
                y = -4.0f + 1.5f * static_cast<float>(i % 3) + std::sin(a);
    enemies.push_back(Enemy("e" + std::to_string(i), x, y, r.Between(0.1f, 0.3f), a));
    if (i % 5 == 0) enemies.push_back(Enemy("twin" + std::to_string(i), x, y, 0.2f, a));
  }
  // A wide one over much of the field, one with a child whose box sticks
  // out of its parent's, and one far outside the play field.
  enemies.push_back(Enemy("wide", 0, 0, 6.0f));
  CPSmartPtr<CPGameObject> parent = Enemy("parent", 3.3f, 3.3f, 0.2f);
  CPSmartPtr<CPGameObject> child = Enemy("child", 0.8f, 0, 0.3f);
  parent->children.push_back(child);
  parent->UpdateTransform();
  enemies.push_back(parent);
  enemies.push_back(Enemy("far", 300, -400, 0.5f));
  for (size_t i = 0; i < enemies.size(); ++i) Fly(static_cast<int>(i % 7), enemies[i]);

  // Shots' steps from everywhere in the field in all directions, some
  // starting inside enemies, steps along the axes that end on a box's edge,
  // and a few long segments across the field.
  struct SPSegment {
    D3DXVECTOR3 origin, direction;
    float distance;
  };
  std::vector<SPSegment> segments;
  for (int i = 0; i < 3000; ++i) {
    const float a = r.Between(0.0f, 6.2831855f);
    segments.push_back({D3DXVECTOR3(r.Between(-7.5f, 7.5f), r.Between(-9.0f, 9.0f), r.Between(-0.2f, 0.2f)),
                        D3DXVECTOR3(std::cos(a), std::sin(a), 0), r.Between(0.0f, 0.6f)});
  }
  for (size_t i = 0; i < enemies.size(); i += 3) {
    const D3DXVECTOR3 at = enemies[i]->boundingBox.centre, half = enemies[i]->boundingBox.halfExtents;
    segments.push_back({at, D3DXVECTOR3(0, -1, 0), 0.05f});
    segments.push_back({D3DXVECTOR3(at.x + half.x + 0.1f, at.y, 0), D3DXVECTOR3(-1, 0, 0), 0.1f});
    segments.push_back({D3DXVECTOR3(at.x, at.y - half.y - 0.25f, 0), D3DXVECTOR3(0, 1, 0), 0.25f});
  }
  for (int i = 0; i < 20; ++i)
    segments.push_back(
        {D3DXVECTOR3(-7.0f + 0.7f * static_cast<float>(i), 8.5f, 0), D3DXVECTOR3(0, -1, 0), 18.0f});

  std::vector<SPAnswer> walked;
  for (const SPSegment& s : segments) walked.push_back(Test(s.origin, s.direction, s.distance));
  int hits = 0, twins = 0;
  {
    CPLevel::CPHitPass pass(level_.get());
    for (size_t i = 0; i < segments.size(); ++i) {
      const SPSegment& s = segments[i];
      const SPAnswer grid = Test(s.origin, s.direction, s.distance);
      ExpectSame(walked[i], grid, "segment " + std::to_string(i));
      if (walked[i].result == CPLevel::kHit) ++hits;
      if (walked[i].hit && walked[i].hit->name.rfind("twin", 0) == 0) ++twins;
    }
  }
  // The cases above are really there.
  EXPECT_GT(hits, 1000);
  EXPECT_GT(twins, 10);
}

TEST_F(EnemyGrid, AnEnemyThatStopsOrStartsFlyingDuringAPassIsSeenAtOnce) {
  CPSmartPtr<CPGameObject> front = Enemy("front", 0, 0, 0.5f), back = Enemy("back", 0, -2, 0.5f);
  Fly(0, front);
  Fly(0, back);
  const D3DXVECTOR3 down(0, -1, 0);
  CPLevel::CPHitPass pass(level_.get());
  EXPECT_EQ(Test(D3DXVECTOR3(0, 1, 0), down, 5.0f).root, front.Get());

  // Killed: the shot now reaches the one behind.
  level_->RemoveEnemy(front);
  EXPECT_EQ(Test(D3DXVECTOR3(0, 1, 0), down, 5.0f).root, back.Get());
  // Left its path: nothing is hit.
  level_->DropFollower(paths_[0].Get(), back.Get());
  EXPECT_EQ(Test(D3DXVECTOR3(0, 1, 0), down, 5.0f).result, CPLevel::kNoHit);

  // One that starts flying, through the level and through its registry.
  CPSmartPtr<CPGameObject> late = Enemy("late", 4, 0, 0.5f);
  Fly(1, late);
  EXPECT_EQ(Test(D3DXVECTOR3(4, 1, 0), down, 5.0f).root, late.Get());
  CPSmartPtr<CPGameObject> later = Enemy("later", -4, 0, 0.5f);
  auto& entry = level_->GetPathRegistry()[paths_[1].Get()];
  entry.objects[later.Get()] = later;
  EXPECT_EQ(Test(D3DXVECTOR3(-4, 1, 0), down, 5.0f).root, later.Get());
}

TEST_F(EnemyGrid, TheGridOfAPassIsNotUsedByTheNext) {
  CPSmartPtr<CPGameObject> enemy = Enemy("enemy", 0, 0, 0.5f);
  Fly(0, enemy);
  // A row of others, so that the grid has cells enough to lose it in.
  for (int i = 0; i < 100; ++i)
    Fly(1, Enemy("row" + std::to_string(i), -7.0f + 0.14f * static_cast<float>(i), 6, 0.5f));
  const D3DXVECTOR3 down(0, -1, 0);
  {
    CPLevel::CPHitPass outer(level_.get());
    CPLevel::CPHitPass inner(level_.get());
    EXPECT_EQ(Test(D3DXVECTOR3(0, 1, 0), down, 2.0f).root, enemy.Get());
  }
  // Between passes the path mover moves it.
  D3DXMATRIX at;
  gfx::D3DXMatrixTranslation(&at, 5, -5, 0);
  enemy->Place(at);
  CPLevel::CPHitPass pass(level_.get());
  EXPECT_EQ(Test(D3DXVECTOR3(5, -4, 0), down, 2.0f).root, enemy.Get());
  EXPECT_EQ(Test(D3DXVECTOR3(0, 1, 0), down, 2.0f).result, CPLevel::kNoHit);
}

TEST(EnemyGridCells, CandidatesKeepTheOrderGivenAndOddBoxesAndSegmentsGoToTheWalk) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<CPSmartPtr<CPGameObject>> held;
  std::vector<CPGameObject*> objects;
  for (int i = 0; i < 8; ++i) {
    held.push_back(Enemy("e" + std::to_string(i), static_cast<float>(i), 0, 0.25f));
    objects.push_back(held.back().Get());
  }
  // Damaged boxes: not a number, and infinitely large.
  held.push_back(Enemy("nan", 0, 0, 0.25f));
  held.back()->boundingBox.centre.x = kNaN;
  objects.insert(objects.begin() + 3, held.back().Get());
  held.push_back(Enemy("inf", 0, 0, 0.25f));
  held.back()->boundingBox.halfExtents.y = kInf;
  objects.push_back(held.back().Get());
  objects.push_back(nullptr);

  CPEnemyGrid grid;
  grid.Build(objects);
  EXPECT_EQ(grid.GetObjectCount(), 10u);  // the null one left out
  EXPECT_EQ(grid.GetCellSize(), 0.5);     // the boxes' common size
  auto order = [&objects](const CPGameObject* o) { return std::find(objects.begin(), objects.end(), o); };

  struct SPCase {
    const char* what;
    D3DXVECTOR3 origin, direction;
    float length;
    bool narrowed;
    std::vector<std::string> among;  // candidates at least
  };
  const SPCase cases[] = {
      {"a step over e2", D3DXVECTOR3(2, 1, 0), D3DXVECTOR3(0, -1, 0), 0.9f, true, {"e2", "nan", "inf"}},
      {"a step far from all", D3DXVECTOR3(100, 100, 0), D3DXVECTOR3(1, 0, 0), 1.0f, true, {"nan", "inf"}},
      {"a row of steps",
       D3DXVECTOR3(-1, 0, 0),
       D3DXVECTOR3(1, 0, 0),
       9.0f,
       true,
       {"e0", "e1", "e2", "nan", "e3", "e4", "e5", "e6", "e7", "inf"}},
      {"a step that is not a number", D3DXVECTOR3(kNaN, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, false, {}},
      {"an endless step", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), kInf, false, {}},
      {"a step over more cells than there are objects",
       D3DXVECTOR3(-500, 0, 0),
       D3DXVECTOR3(1, 0, 0),
       1000.0f,
       false,
       {}},
      {"a step beyond the cells counted", D3DXVECTOR3(1e30f, 0, 0), D3DXVECTOR3(0, 1, 0), 1.0f, false, {}},
  };
  std::vector<CPGameObject*> near;
  for (const SPCase& c : cases) {
    EXPECT_EQ(grid.Candidates(c.origin, c.direction, c.length, near), c.narrowed) << c.what;
    for (size_t i = 1; i < near.size(); ++i) EXPECT_LT(order(near[i - 1]), order(near[i])) << c.what;
    for (const std::string& name : c.among)
      EXPECT_TRUE(
          std::any_of(near.begin(), near.end(), [&name](const CPGameObject* o) { return o->name == name; }))
          << c.what << ": " << name;
  }

  // Nothing but damaged boxes: every step gets them.
  grid.Build({held[8].Get(), held[9].Get()});
  ASSERT_TRUE(grid.Candidates(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, near));
  EXPECT_EQ(near.size(), 2u);
}

}  // namespace
