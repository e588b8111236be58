// Vertex animations: the field's writer and reader, the animation cache, and
// the animated part playing frames from the running time with loops, stops
// and script events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PCreatureHooks.h"
#include "engine/scene/PResourceManager.h"
#include "tests/engine/script/ScriptFixture.h"

using gfx::D3DXVECTOR3;
using scripttest::Texts;

namespace {

// Frame k has k + 3 vertices (so a count tells the frame) and one triangle.
std::vector<SPAnimationFrame> Frames(int count) {
  // Each frame's vertices are pushed below, so frame k ends with exactly k + 3 of them: 3 for
  // frame 0, 6 for frame 3.
  std::vector<SPAnimationFrame> frames(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    // Vertex v of frame k sits at x = v, y = k, so over four frames the box runs x 0..5 and y
    // 0..3, the numbers the reader test checks.
    for (int v = 0; v < k + 3; ++v)
      frames[k].vertices.push_back(SPVertex{static_cast<float>(v), static_cast<float>(k), 0, 0, 0, 1,
                                            0x12345678, 0x9ABCDEF0, 0.5f, 0.25f, 0, 0});
    // Indices 0, 1, 2 are valid in every frame, since even frame 0 has three vertices.
    frames[k].indices = {0, 1, 2};
  }
  return frames;
}

// Serialises the frames with the engine's writer and returns its buffer. Per the tests, a stored
// time of 240 reads back as 0.1 s per frame and 480 as 0.2 s.
std::vector<uint8_t> Field(float storedFrameTime, const std::vector<SPAnimationFrame>& frames) {
  CPDataFileWriter out("unused");
  vertexanimation::WriteVertexAnimation(out, storedFrameTime, frames);
  return out.GetBuffer();
}

class VertexAnimation : public scripttest::ScriptTest {
 protected:
  // Each test runs as the launcher with the clock at zero. A listener script loops on Update; its
  // queue collects the animation_stopped and animation_report events that scripttest::Queued
  // reads.
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    g_TotalTime = 0.0;
    script = RunScript("listener", "while true do Update() end");
  }
  void TearDown() override {
    part = nullptr;
    owner = nullptr;
    script = nullptr;
    g_TotalTime = 0.0;
    ScriptTest::TearDown();
    // The pointers are dropped first so the objects become pending deletes. Collection then runs
    // up to six times, stopping early once nothing is pending.
    for (int i = 0; i < 6 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }

  // Loads the field from a data file of the given bytes.
  CPSmartPtr<CPAnimation> Load(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Every load rewrites the same anim.bin, so the path cache is cleared before opening it. Get
    // returns the animation already registered under the name, refilled with these bytes, as the
    // cache test shows.
    folder.Write("anim.bin", std::string(bytes.begin(), bytes.end()));
    win::ClearPathCache();
    CPDataFile file("anim.bin");
    EXPECT_EQ(file.Load(), S_OK);
    return cache.Get(name, file);
  }

  // An animated object of ten 0.1 s frames under "walk", owned by `owner`.
  void MakePart(int frameCount = 10) {
    // The owner is marked as an animated render part and points back at the part, so both links
    // exist before any frame is counted.
    owner = new CPGameObject("creature");
    owner->kind = RENDER_PART_ANIMATED;
    part = new CPAnimatedObject;
    part->SetOwner(owner.Get());
    owner->renderPart = part.Get();
    // Walk is added first and so becomes current. Idle has two frames of the same 0.1 s.
    part->AddAnimation("walk", Load("walk", Field(240, Frames(frameCount))));
    part->AddAnimation("idle", Load("idle", Field(240, Frames(2))));
  }
  // The frame the part shows at a running time.
  int FrameAt(double t) {
    // Counting the vertices picks the frame for this time, and Write completes the pass. A count
    // of k + 3 means frame k, so a count of 11 returns 8.
    g_TotalTime = t;
    const int count = part->GetVertexCount();
    Write();
    return count - 3;
  }
  void Write() {
    std::vector<SPVertex> v(64);
    std::vector<uint16_t> i(64);
    part->WriteVertices(v.data(), i.data(), 0);
  }
  SPAnimationRequest Request(const std::string& name) {
    SPAnimationRequest r;
    r.name = name;
    r.script = script;
    return r;
  }
  // Queued events name the script by this decimal address after the colon.
  std::string ScriptAddress() const { return std::to_string(reinterpret_cast<intptr_t>(script.Get())); }

  CPAnimationCache cache;
  CPSmartPtr<CPGameObject> owner;
  CPSmartPtr<CPAnimatedObject> part;
  CPSmartPtr<CPLuaScript> script;
};

TEST_F(VertexAnimation, TheReaderTakesWhatTheWriterWrote) {
  CPResourceManager resources;
  resources.SetVertexColour(0xFF00FF00);
  const CPSmartPtr<CPAnimation> a = Load("run", Field(240, Frames(4)));
  EXPECT_EQ(a->GetSize(), 484);
  EXPECT_EQ(a->GetFrameCount(), 4);
  EXPECT_FLOAT_EQ(a->GetFrameTime(), 0.1f);
  EXPECT_FLOAT_EQ(a->GetLength(), 0.4f);
  const SPAnimationFrame& last = a->GetFrames()[3];
  EXPECT_EQ(last.number, 3);
  ASSERT_EQ(last.vertices.size(), 6u);
  EXPECT_EQ(last.vertices[5].x, 5);
  EXPECT_EQ(last.vertices[5].diffuse, 0xFF00FF00u);  // the manager's colour
  EXPECT_EQ(last.vertices[5].specular, 0x9ABCDEF0u);
  EXPECT_EQ(last.indices, (std::vector<uint16_t>{0, 1, 2}));
  // The box around every frame's vertices: x 0..5, y 0..3.
  EXPECT_FLOAT_EQ(a->GetBox().GetCentre().x, 2.5f);
  EXPECT_FLOAT_EQ(a->GetBox().GetHalfExtents().y, 1.5f);
}

TEST_F(VertexAnimation, TheReaderStopsAtDamageAndKeepsTheWholeFrames) {
  std::vector<uint8_t> truncated = Field(240, Frames(3));
  truncated.resize(truncated.size() - 10);
  std::vector<uint8_t> badIndex = Field(240, Frames(2));
  badIndex[badIndex.size() - 2] = 9;  // the last frame's last index: beyond its 4 vertices
  std::vector<uint8_t> hugeCount = Field(240, Frames(1));
  // Overwrites the field's first four bytes; one whole frame still survives.
  hugeCount[0] = 0xFF, hugeCount[1] = 0xFF, hugeCount[2] = 0xFF, hugeCount[3] = 0x7F;
  std::vector<uint8_t> negative = Field(240, Frames(1));
  negative[3] = 0x80;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int frames;
  };
  const Case cases[] = {{"truncated", truncated, 2},
                        {"bad index", badIndex, 1},
                        {"huge count", hugeCount, 1},
                        {"negative", negative, 0},
                        {"empty", {}, 0}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const CPSmartPtr<CPAnimation> a = Load(c.name, c.bytes);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a->GetFrameCount(), c.frames) << c.name;
    // The damage message is checked only where frames survived or the field is empty. The
    // "negative" case, with bytes but no frame, is not checked.
    if (c.frames > 0 || c.bytes.empty()) {
      EXPECT_NE(log.find("is damaged"), std::string::npos) << c.name;
    }
  }
}

TEST_F(VertexAnimation, TheCacheKnowsTheLivingAnimationsAndReloadsByName) {
  CPSmartPtr<CPAnimation> first = Load("shared", Field(240, Frames(2)));
  EXPECT_EQ(cache.Find("shared"), first.Get());
  // A second load under the same name refills the living animation instead of making another.
  CPSmartPtr<CPAnimation> again = Load("shared", Field(480, Frames(5)));
  EXPECT_EQ(again, first);  // the same animation, with the new frames
  EXPECT_EQ(first->GetFrameCount(), 5);
  EXPECT_FLOAT_EQ(first->GetFrameTime(), 0.2f);
  first = nullptr;
  again = nullptr;
  // With both references gone, collection removes the animation and its cache entry.
  for (int i = 0; i < 3; ++i) CollectGarbage();
  EXPECT_EQ(cache.Find("shared"), nullptr);

  // An animation that outlives its cache leaves quietly.
  CPSmartPtr<CPAnimation> orphan;
  {
    CPAnimationCache other;
    // Construction alone registers it in the most recently made cache.
    orphan = new CPAnimation("orphan");
    EXPECT_EQ(other.Find("orphan"), orphan.Get());
  }
  // The global cache pointer followed the inner cache and is null once that cache is destroyed,
  // although the fixture's cache still exists.
  EXPECT_EQ(GetAnimationCache(), nullptr);
  orphan = nullptr;
  CollectGarbage();
}

TEST_F(VertexAnimation, FramesFollowTheRunningTimeAndTheSpeed) {
  MakePart();
  EXPECT_EQ(part->GetCurrentAnimation()->GetName(), "walk");  // the first added plays
  struct Case {
    double time;
    int frame;
  };
  // At 0.1 s per frame and 1 s per pass: 0.36 s is frame 3, 0.99 s is frame 9, 1.05 s wraps to
  // frame 0, and 1.36 s is frame 3 again.
  for (const Case& c : {Case{0.0, 0}, Case{0.36, 3}, Case{0.99, 9}, Case{1.05, 0}, Case{1.36, 3}})
    EXPECT_EQ(FrameAt(c.time), c.frame) << c.time;
  EXPECT_EQ(part->GetLoops(), 1);

  g_TotalTime = 10.0;
  SPAnimationRequest fast = Request("walk");
  fast.speed = 2.0f;
  // Restarted at 10 s at double speed, 0.36 s later is 0.72 s of animation, which is frame 7.
  part->SetAnimation(fast, true);
  EXPECT_EQ(FrameAt(10.36), 7);
}

TEST_F(VertexAnimation, ALoopLimitFreezesOnTheFrameBeforeTheLastAndTellsOnce) {
  MakePart();
  SPAnimationRequest twice = Request("walk");
  twice.loopLimit = 2;
  part->SetAnimation(twice, false);
  // These times carry the walk past its wraps at 1 s and 2 s, so the limit of two is reached.
  for (double t : {0.5, 0.95, 1.5, 1.95, 2.05, 2.5, 3.05, 4.5}) FrameAt(t);
  EXPECT_TRUE(part->IsStopped());
  EXPECT_EQ(FrameAt(5.55), 8);
  EXPECT_EQ(part->GetCurrentName(), "");  // selecting it again restarts it
  // The stop is told to the requesting script once, however many counts follow.
  EXPECT_EQ(scripttest::Queued(script), Texts{"animation_stopped:" + ScriptAddress()});
  part->SetAnimation(twice, false);
  EXPECT_FALSE(part->IsStopped());
}

TEST_F(VertexAnimation, TheReportFrameIsToldOncePerPass) {
  MakePart();
  SPAnimationRequest report = Request("walk");
  report.reportFrame = 5;
  part->SetAnimation(report, false);
  // Frame 5 shows at 0.55 s and again at 1.58 s, after the wrap at 1.02 s, giving two reports.
  for (double t : {0.1, 0.45, 0.55, 0.65, 0.75, 1.02, 1.58, 1.62}) FrameAt(t);
  const std::string a = ScriptAddress();
  EXPECT_EQ(scripttest::Queued(script), (Texts{"animation_report:" + a, "animation_report:" + a}));

  report.reportFrame = 0;
  // The restart happens at the last time set, 1.62 s. The times below are then 0.08, 0.18, 1.03
  // and 1.18 s in, so frame 0 is reached at the start and again after the wrap.
  part->SetAnimation(report, true);
  for (double t : {1.7, 1.8, 2.65, 2.8}) FrameAt(t);
  EXPECT_EQ(scripttest::Queued(script), (Texts{"animation_report:" + a, "animation_report:" + a}));
}

TEST_F(VertexAnimation, CountingAndWritingInOnePassChooseOneFrameAndTellOnce) {
  MakePart();
  SPAnimationRequest once = Request("walk");
  once.loopLimit = 1;
  once.reportFrame = 0;
  part->SetAnimation(once, false);
  FrameAt(0.95);
  // At 1.05 s the only pass ends and the walk stops on frame 8. Both counts below must pick that
  // frame and add no second stop or report.
  g_TotalTime = 1.05;  // the wrap: counted twice, written once
  EXPECT_EQ(part->GetVertexCount(), 8 + 3);
  EXPECT_EQ(part->GetVertexCount(), 8 + 3);
  EXPECT_EQ(part->GetIndexCount(), 3);
  Write();
  const std::string a = ScriptAddress();
  // The queue holds one report, the stop, and one more report, each told once although the wrap
  // was counted twice.
  EXPECT_EQ(scripttest::Queued(script),
            (Texts{"animation_report:" + a, "animation_stopped:" + a, "animation_report:" + a}));
}

TEST_F(VertexAnimation, SelectingFollowsTheNameTheRestartAndTheDelay) {
  MakePart();
  // Requested at 3 s with a 2 s delay, the walk starts at 5 s and holds frame 0 until then.
  g_TotalTime = 3.0;
  SPAnimationRequest late = Request("walk");
  late.delay = 2.0f;
  part->SetAnimation(late, false);
  EXPECT_EQ(FrameAt(4.95), 0);  // waiting
  EXPECT_EQ(FrameAt(5.25), 2);
  part->SetAnimation(Request("walk"), false);  // plays already: nothing changes
  EXPECT_EQ(FrameAt(5.35), 3);
  // Restarted at 5.35 s, the last time set, so 5.5 s is 0.15 s in: frame 1.
  part->SetAnimation(Request("walk"), true);  // starts over now
  EXPECT_EQ(FrameAt(5.5), 1);
  part->SetAnimation(Request("swim"), true);  // not here: the walk goes on
  EXPECT_EQ(part->GetCurrentName(), "walk");
  // A different name switches without the restart flag. Idle begins at 5.5 s, so 5.65 s is 0.15 s
  // into it.
  part->SetAnimation(Request("idle"), false);
  EXPECT_EQ(FrameAt(5.65), 1);  // idle's frame 1 of its two
  EXPECT_EQ(part->GetCurrentAnimation()->GetName(), "idle");
}

TEST_F(VertexAnimation, AOneFrameAnimationShowsItsFrameWithoutEverStopping) {
  MakePart();
  // MakePart's objects are replaced by a bare part on a new owner, holding only the one-frame
  // animation.
  owner = new CPGameObject("blob");
  part = new CPAnimatedObject;
  part->SetOwner(owner.Get());
  part->AddAnimation("one", Load("one", Field(240, Frames(1))));
  SPAnimationRequest r = Request("one");
  r.loopLimit = 1;
  part->SetAnimation(r, false);
  // Time passes the single frame's 0.1 s twice, yet a loop limit of one never stops it.
  for (double t : {0.05, 0.15, 0.25}) EXPECT_EQ(FrameAt(t), 0);
  EXPECT_FALSE(part->IsStopped());
}

TEST_F(VertexAnimation, UntimedAnimationsShowTheirFirstFrameWithoutLooping) {
  MakePart();
  for (float storedTime :
       {0.0f, -240.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    // Each stored time reloads the same "odd" animation by name. None may advance, count a loop or
    // queue an event, even at 1e30 s.
    part->AddAnimation("odd", Load("odd", Field(storedTime, Frames(4))));
    SPAnimationRequest r = Request("odd");
    r.loopLimit = 1;
    part->SetAnimation(r, true);
    for (double t : {0.0, 0.5, 3.0, 1e30}) EXPECT_EQ(FrameAt(t), 0) << storedTime << " " << t;
    EXPECT_EQ(part->GetLoops(), 0);
  }
  EXPECT_TRUE(scripttest::Queued(script).empty());
}

TEST_F(VertexAnimation, WithoutOwnerOrAnimationNothingIsCounted) {
  CPSmartPtr<CPAnimatedObject> bare = new CPAnimatedObject;
  EXPECT_EQ(bare->GetVertexCount(), 0);
  bare->AddAnimation("walk", Load("walk", Field(240, Frames(3))));
  EXPECT_EQ(bare->GetVertexCount(), 0);  // no owner
  std::vector<uint16_t> indices(3, 0xEEEE);
  // With no owner nothing is written, so the sentinel indices stay as they were.
  bare->WriteVertices(nullptr, indices.data(), 0);
  EXPECT_EQ(indices[0], 0xEEEE);
}

TEST_F(VertexAnimation, TheOwnerPlacesTheFrameAndAMirrorTurnsItsTriangles) {
  MakePart();
  owner->SetPosition(D3DXVECTOR3(0, 0, 7));
  owner->UpdateTransform();
  std::vector<SPVertex> v(16);
  std::vector<uint16_t> i(16);
  g_TotalTime = 0.0;
  // Base index 10 shifts indices 0, 1, 2 to 10, 11, 12. Vertex 1 keeps x 1, its texture coordinate
  // and its specular colour, and gains the owner's z of 7.
  part->WriteVertices(v.data(), i.data(), 10);
  EXPECT_EQ(v[1].x, 1);
  EXPECT_EQ(v[1].z, 7);
  EXPECT_EQ(v[1].u, 0.5f);
  EXPECT_EQ(v[1].specular, 0x9ABCDEF0u);
  EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 3), (std::vector<uint16_t>{10, 11, 12}));

  // Negating the x scale mirrors the frame: vertex 1 moves to x -1 and the triangle's second and
  // third indices swap.
  owner->worldMatrix._11 = -1;  // mirrored in x
  g_TotalTime = 0.01;
  part->WriteVertices(v.data(), i.data(), 10);
  EXPECT_EQ(v[1].x, -1);
  EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 3), (std::vector<uint16_t>{10, 12, 11}));
}

TEST_F(VertexAnimation, CopyFromTakesThePlayingStateButNotTheOwner) {
  MakePart();
  SPAnimationRequest r = Request("idle");
  r.speed = 3.0f;
  part->SetAnimation(r, false);
  CPSmartPtr<CPAnimatedObject> copy = new CPAnimatedObject;
  // The copy shares the animations and the current one, but is given no owner.
  copy->CopyFrom(part);
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->GetAnimationCount(), 2u);
  EXPECT_EQ(copy->GetCurrentName(), "idle");
  EXPECT_EQ(copy->GetCurrentAnimation(), part->GetCurrentAnimation());
}

}  // namespace

namespace {

// Creature hooks that start the next animation when one stops, as a
// creature's attacks chain.
class ChainingHooks : public CPCreatureHooks {
 public:
  ChainingHooks(CPGameObject* owner, std::string next) : owner_(owner), next_(std::move(next)) {}
  // Runs when an animation stops: counts the stop, then at once restarts the owner on the next
  // animation, limited to one loop.
  void Animate() override {
    ++stops;
    SPAnimationRequest request;
    request.name = next_;
    request.loopLimit = 1;
    owner_->SetAnimation(request, true);
  }
  // Counts each report of the report frame.
  void Update() override { ++reports; }
  void Die(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&, float, int32_t, bool) override {}
  int stops = 0, reports = 0;

 private:
  CPGameObject* owner_;
  std::string next_;
};

TEST_F(VertexAnimation, AnAnimationStartedWhenTheLastStoppedPlaysFromItsStartInThatPass) {
  MakePart();
  ChainingHooks hooks(owner.Get(), "idle");
  owner->creatureAI = &hooks;
  SPAnimationRequest once = Request("walk");
  once.loopLimit = 1;
  once.reportFrame = 0;
  part->SetAnimation(once, false);
  EXPECT_EQ(FrameAt(0.95), 9);
  EXPECT_EQ(hooks.reports, 1);
  // Walk stops at the wrap, and Animate starts idle at 1.05 s, so this count already shows idle's
  // frame 0.
  g_TotalTime = 1.05;  // walk wraps and stops; idle starts now
  EXPECT_EQ(part->GetVertexCount(), 0 + 3);
  Write();
  EXPECT_EQ(hooks.stops, 1);
  EXPECT_EQ(hooks.reports, 1) << "the stopped walk reports nothing more";
  EXPECT_EQ(part->GetCurrentName(), "idle");
  EXPECT_FALSE(part->IsStopped());
  // Idle's two frames, not a loop miscounted from walk's last frame.
  EXPECT_EQ(FrameAt(1.15), 1);
  EXPECT_FALSE(part->IsStopped());
  EXPECT_EQ(hooks.stops, 1);
  // The hooks live on the stack, so the owner's pointer to them is cleared before they go.
  owner->creatureAI = nullptr;
}

}  // namespace
