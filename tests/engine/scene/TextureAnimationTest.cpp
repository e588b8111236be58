/*
 * Tests the texture animations built from text entries. A factory turns a keyword and its string
 * parameters into one of five kinds: a grid of frames, an alpha flicker on a sine, scrolling
 * coordinates, an alpha fade, or environment-mapped second coordinates. A list parser splits a
 * semicolon-separated description into such entries. Each animation keeps its own time state,
 * which Update advances; Apply advances it by the global g_FrameDelta and writes changed vertices
 * into an output array. The fixture resets the program kind, the frame time and the random seed
 * around every test, because the environment kind exists only in the launcher and the flicker and
 * scrolling kinds draw their start from win::rand. The last tests run the kinds together on a game
 * object, where list order decides how their effects combine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PTextureAnimation.h"
#include "platform/win/Random.h"

namespace {

using AnimationList = std::vector<std::unique_ptr<CPTextureAnimation>>;

// Builds a vertex whose position, normal, specular colour and second coordinates are fixed, so
// only u, v and diffuse vary between tests. Whole-byte comparisons then catch any field an
// animation touches by mistake.
SPVertex Vertex(float u, float v, uint32_t diffuse = 0xFF204060) {
  // Value-initialised first, so any field not set below is zero.
  SPVertex vertex{};
  vertex.x = 2.0f, vertex.y = -4.0f, vertex.z = 1.0f;
  vertex.nx = 0.5f, vertex.ny = -1.0f, vertex.nz = 0.25f;
  vertex.diffuse = diffuse;
  vertex.specular = 0x80112233;
  vertex.u = u, vertex.v = v;
  vertex.u2 = 0.125f, vertex.v2 = 0.375f;
  return vertex;
}

// Compares raw bytes, padding included, so floats must match bit for bit. For example, -0.0 and
// 0.0 differ here although == treats them as equal.
bool SameBytes(const SPVertex& a, const SPVertex& b) {
  return std::memcmp(&a, &b, sizeof(SPVertex)) == 0;
}

// The top byte of the packed diffuse colour; 0x7FFFFFFF gives 127.
uint32_t Alpha(const SPVertex& vertex) {
  return vertex.diffuse >> 24;
}

class TextureAnimation : public ::testing::Test {
 protected:
  // Every test starts in the game program, with no frame time and seed 1. The tests that predict a
  // flicker phase or a scroll start from the first win::rand results depend on this seed.
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_FrameDelta = 0.0f;
    win::srand(1);
  }
  // Restores the same globals, so a test that switched to the launcher or left a frame time set
  // does not leak into the next one.
  void TearDown() override {
    g_FrameDelta = 0.0f;
    SetProgram(EProgram::Game);
    win::srand(1);
  }

  // The factory's result for an entry, with what it logged.
  static std::unique_ptr<CPTextureAnimation> Create(const std::string& keyword,
                                                    const std::vector<std::string>& parameters,
                                                    std::string* log = nullptr) {
    // The factory reports refusals on stderr, so the capture must wrap only the call. The text is
    // handed back through the optional pointer.
    testing::internal::CaptureStderr();
    auto animation = CreateTextureAnimation(keyword, parameters);
    const std::string logged = testing::internal::GetCapturedStderr();
    if (log) *log = logged;
    return animation;
  }

  // Creates through the factory and narrows the result to the expected kind. On a mismatch it
  // records a failure and returns null, and the base pointer still deletes the object. On a match,
  // release must follow the cast so that exactly one owner remains.
  template <class Kind>
  static std::unique_ptr<Kind> CreateKind(const std::string& keyword,
                                          const std::vector<std::string>& parameters) {
    auto animation = Create(keyword, parameters);
    auto* kind = dynamic_cast<Kind*>(animation.get());
    EXPECT_NE(kind, nullptr) << keyword;
    if (!kind) return nullptr;
    animation.release();
    return std::unique_ptr<Kind>(kind);
  }

  // One vertex through Apply at the given frame time.
  static SPVertex ApplyOnce(CPTextureAnimation& animation, const SPVertex& in, float frameTime) {
    g_FrameDelta = frameTime;
    SPVertex out{};
    animation.Apply(&out, &in, 1);
    return out;
  }
};

// ---------------------------------------------------------------------------
// The factory

enum class Expect { Frames, Flick, Moving, Fade, Environment, Nothing };

// One factory row: the program to run under, the entry, the kind expected, and an optional part of
// the log text.
struct FactoryCase {
  EProgram program;
  std::string keyword;
  std::vector<std::string> parameters;
  Expect expect;
  const char* logged;  // a piece of the log line; nullptr: no log line
};

// Maps an animation to its kind by trying each subclass in turn; null, or any class not listed,
// gives Nothing.
Expect KindOf(const CPTextureAnimation* animation) {
  if (!animation) return Expect::Nothing;
  if (dynamic_cast<const CPTexAnimFrames*>(animation)) return Expect::Frames;
  if (dynamic_cast<const CPTexAnimFlick*>(animation)) return Expect::Flick;
  if (dynamic_cast<const CPTexAnimMoving*>(animation)) return Expect::Moving;
  if (dynamic_cast<const CPTexAnimFade*>(animation)) return Expect::Fade;
  if (dynamic_cast<const CPTexAnimEnvironment*>(animation)) return Expect::Environment;
  return Expect::Nothing;
}

TEST_F(TextureAnimation, FactoryMakesTheKindOfEachGoodEntryAndRefusesBadOnesWithALogLine) {
  const auto G = EProgram::Game;
  const auto L = EProgram::Launcher;
  // Sixty nines is far above the float maximum of about 3.4e38, so it reaches the range check
  // rather than the character check.
  const std::string huge(60, '9');
  const FactoryCase cases[] = {
      {G, "anim", {"4", "2", "8"}, Expect::Frames, nullptr},
      {G, "ANIM", {"1", "1", "0"}, Expect::Frames, nullptr},
      {G, "Flick", {"3.5", "0", "255"}, Expect::Flick, nullptr},
      {G, "movingtex", {"0.5", "-0.25"}, Expect::Moving, nullptr},
      {G, "MovingTex", {"-", "."}, Expect::Moving, nullptr},
      {G, "fade", {"255"}, Expect::Fade, nullptr},
      {G, "Fade", {"255"}, Expect::Fade, nullptr},
      {G, "fade", {""}, Expect::Fade, nullptr},  // an empty parameter passes: 0
      {L, "environment", {"4"}, Expect::Environment, nullptr},
      {L, "ENVIRONMENT", {"0.5"}, Expect::Environment, nullptr},
      {L, "fade", {"10"}, Expect::Fade, nullptr},
      // The game has no environment mapping.
      {G, "environment", {"4"}, Expect::Nothing, "the game has no environment mapping"},
      // Unknown keywords.
      {G, "spin", {"1"}, Expect::Nothing, "\"spin\": unknown kind"},
      {G, "", {"1"}, Expect::Nothing, "unknown kind"},
      {G, "fades", {"1"}, Expect::Nothing, "unknown kind"},
      // Wrong numbers of parameters.
      {G, "fade", {"255", "1"}, Expect::Nothing, "2 parameters where 1 are needed"},
      {G, "fade", {}, Expect::Nothing, "0 parameters where 1 are needed"},
      {G, "anim", {"4", "2"}, Expect::Nothing, "2 parameters where 3 are needed"},
      {G, "flick", {"1", "2", "3", "4"}, Expect::Nothing, "4 parameters where 3 are needed"},
      {G, "movingtex", {"1"}, Expect::Nothing, "1 parameters where 2 are needed"},
      {L, "environment", {}, Expect::Nothing, "0 parameters where 1 are needed"},
      // Other characters than digits, "." and "-".
      {G, "fade", {"1e5"}, Expect::Nothing, "parameter \"1e5\" is not a number"},
      {G, "fade", {"+5"}, Expect::Nothing, "is not a number"},
      {G, "fade", {"5 "}, Expect::Nothing, "is not a number"},
      {G, "anim", {"4", "two", "8"}, Expect::Nothing, "parameter \"two\" is not a number"},
      {G, "movingtex", {"0,5", "0"}, Expect::Nothing, "is not a number"},
      {G, "flick", {"1", "0x10", "2"}, Expect::Nothing, "is not a number"},
      // Beyond the float range.
      {G, "fade", {huge}, Expect::Nothing, "is out of range"},
      {G, "movingtex", {"0", "-" + huge}, Expect::Nothing, "is out of range"},
      {G, "flick", {huge, "0", "255"}, Expect::Nothing, "is out of range"},
      {G, "anim", {"4", "2", huge}, Expect::Nothing, "is out of range"},
      {L, "environment", {huge}, Expect::Nothing, "is out of range"},
      {G, "flick", {"1", huge, huge}, Expect::Flick, nullptr},  // integers are held to 32 bits
      // Grids without frames and running backwards.
      {G, "anim", {"0", "2", "8"}, Expect::Nothing, "a grid of 0 by 2 has no frames"},
      {G, "anim", {"4", "-1", "8"}, Expect::Nothing, "a grid of 4 by -1 has no frames"},
      {G, "anim", {"0.9", "1", "8"}, Expect::Nothing, "has no frames"},
      {G, "anim", {"", "", "8"}, Expect::Nothing, "has no frames"},
      {G, "anim", {"4", "2", "-8"}, Expect::Nothing, "the frame rate is negative"},
  };
  // SetProgram is global, so each row sets its own program rather than relying on the previous
  // row's.
  for (const FactoryCase& c : cases) {
    SetProgram(c.program);
    std::string log;
    auto animation = Create(c.keyword, c.parameters, &log);
    const std::string where = "keyword \"" + c.keyword + "\" with " + std::to_string(c.parameters.size()) +
                              " parameters in the " + (c.program == L ? "launcher" : "game");
    // The where text names keyword, parameter count and program, since many rows share a keyword.
    EXPECT_EQ(KindOf(animation.get()), c.expect) << where;
    // A refusal must log both its specific reason and the common skipped notice. A success must
    // log nothing at all.
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << where << "\nlogged: " << log;
      EXPECT_NE(log.find("the entry is skipped"), std::string::npos) << where;
    } else {
      EXPECT_EQ(log, "") << where;
    }
  }
}

// Integer parameters are read like atoi and then held to 32 bits.
TEST_F(TextureAnimation, IntegersReadAsAtoiAndLevelsKeepTheirLowByte) {
  // Columns and rows: the leading number counts.
  struct Grid {
    std::string columns, rows;
    int64_t frames;
  } grids[] = {{"2.5", "3", 6}, {"4-1", "2", 8}, {"1", "99999999999", INT32_MAX}, {"007", "1", 7}};
  for (const Grid& g : grids) {
    auto frames = CreateKind<CPTexAnimFrames>("anim", {g.columns, g.rows, "1"});
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->GetFrameCount(), g.frames) << g.columns << " x " << g.rows;
  }

  // With the frequency 0 the level stays at the middle of low and high.
  struct Levels {
    std::string low, high;
    int middle;
  } levels[] = {{"300", "300", 44},  {"-1", "-1", 255},   {"0", "255", 127},  {"255", "0", 128},
                {"100", "200", 150}, {"200", "100", 150}, {"12.9", "12", 12}, {"256", "257", 0},
                {"-", "", 0},        {"1", "0", 1}};
  for (const Levels& l : levels) {
    auto flick = CreateKind<CPTexAnimFlick>("flick", {"0", l.low, l.high});
    ASSERT_TRUE(flick);
    EXPECT_EQ(flick->GetMiddle(), l.middle) << l.low << ", " << l.high;
    // With frequency 0 the sine term stays 0 whatever the elapsed time, so the level still equals
    // the middle after half a second.
    flick->Update(0.5f);
    EXPECT_EQ(flick->GetLevel(), l.middle) << l.low << ", " << l.high;
  }
}

// Speeds are read like atof, so the longest leading number counts and anything unreadable is 0.
// After one second the alpha is 255 minus the speed, held at 255. "1.5.7" reads 1.5, giving 253.5;
// ".25" gives 254.75; "-.5" reads -0.5 and stays at 255; "-", "." and "--1" read 0.
TEST_F(TextureAnimation, FloatsReadAsAtofReadsThem) {
  struct Speed {
    std::string text;
    float alphaAfterOneSecond;
  } speeds[] = {{"1.5.7", 253.5f}, {"-", 255.0f},   {".", 255.0f},    {"", 255.0f},
                {"0.5-3", 254.5f}, {"-.5", 255.0f}, {".25", 254.75f}, {"--1", 255.0f}};
  for (const Speed& s : speeds) {
    auto fade = CreateKind<CPTexAnimFade>("fade", {s.text});
    ASSERT_TRUE(fade);
    fade->Update(1.0f);
    EXPECT_EQ(fade->GetAlpha(), s.alphaAfterOneSecond) << "\"" << s.text << "\"";
  }
}

// ---------------------------------------------------------------------------
// The description entries

TEST_F(TextureAnimation, EntriesAreSplitAtSemicolonsBlanksAndCommas) {
  // One description string, the kinds it should add in order, and whether anything should be
  // logged.
  struct EntryCase {
    EProgram program;
    std::string value;
    std::vector<Expect> made;
    bool logged;
  };
  const auto G = EProgram::Game;
  const EntryCase cases[] = {
      {G, "movingtex 0.5,0;fade 255", {Expect::Moving, Expect::Fade}, false},
      {G, "fade 255;movingtex 0.5,0", {Expect::Fade, Expect::Moving}, false},
      {G, "  anim 4,2,8 ; flick 2,0,255  ", {Expect::Frames, Expect::Flick}, false},
      {G, "fade 255 words after the list are ignored", {Expect::Fade}, false},
      {G, "fade 255;", {Expect::Fade}, false},
      {G, ";;fade 1;  ;", {Expect::Fade}, false},
      {G, "", {}, false},
      // Blanks split the entry: the list ends at the first blank.
      {G, "anim 4, 2, 8", {}, true},
      {G, "fade  255", {}, true},
      {G, "fade", {}, true},
      {G, "fade\t255", {}, true},
      {G, "anim 4,2,;fade 3", {Expect::Fade}, true},
      // A refused entry does not stop the ones after it.
      {G, "spin 1;fade 2;fade 1,2;movingtex 1,1", {Expect::Fade, Expect::Moving}, true},
      {G, "environment 4;fade 1", {Expect::Fade}, true},
      {EProgram::Launcher, "environment 4;fade 1", {Expect::Environment, Expect::Fade}, false},
  };
  for (const EntryCase& c : cases) {
    SetProgram(c.program);
    AnimationList list;
    // The list starts with one entry, so the test can see that new entries are appended after it
    // and that the return value counts only the added ones.
    list.emplace_back(new CPTexAnimFade(1));  // appended to, never replaced
    testing::internal::CaptureStderr();
    const int added = AddTextureAnimations(c.value, list);
    const std::string log = testing::internal::GetCapturedStderr();
    // Asserted rather than expected, so a short list stops the case before list[i + 1] is read.
    ASSERT_EQ(added, static_cast<int>(c.made.size())) << "\"" << c.value << "\"";
    ASSERT_EQ(list.size(), c.made.size() + 1) << "\"" << c.value << "\"";
    for (size_t i = 0; i < c.made.size(); ++i)
      EXPECT_EQ(KindOf(list[i + 1].get()), c.made[i]) << "\"" << c.value << "\" entry " << i;
    EXPECT_EQ(!log.empty(), c.logged) << "\"" << c.value << "\"\nlogged: " << log;
  }
}

// ---------------------------------------------------------------------------
// "anim"

TEST_F(TextureAnimation, FramesStepThroughTheGridRowByRowAndLoop) {
  auto frames = CreateKind<CPTexAnimFrames>("anim", {"4", "2", "8"});
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->GetFrameCount(), 8);
  EXPECT_EQ(frames->GetCurrentFrame(), 0);

  // Steps of 1/16 s at 8 frames per second: a frame every second step.
  struct Step {
    float elapsed;
    int64_t frame;
    float offsetU, offsetV;
  } steps[] = {{0.0625f, 0, 0.0f, 0.0f},  {0.125f, 1, 0.25f, 0.0f},  {0.25f, 2, 0.5f, 0.0f},
               {0.4375f, 3, 0.75f, 0.0f}, {0.5f, 4, 0.0f, 0.5f},     {0.625f, 5, 0.25f, 0.5f},
               {0.875f, 7, 0.75f, 0.5f},  {0.9375f, 7, 0.75f, 0.5f}, {1.0f, 0, 0.0f, 0.0f},
               {1.5f, 4, 0.0f, 0.5f},     {2.125f, 1, 0.25f, 0.0f}};
  float elapsed = 0.0f;
  for (const Step& s : steps) {
    // Advances in 1/16 s steps until the next checkpoint; the step count between rows varies.
    while (elapsed < s.elapsed) {
      frames->Update(0.0625f);
      elapsed += 0.0625f;
    }
    EXPECT_EQ(frames->GetCurrentFrame(), s.frame) << "after " << s.elapsed << " s";
    // The offset getters take the frame as an argument, so they are checked for the frame the
    // table names.
    EXPECT_EQ(frames->GetOffsetU(s.frame), s.offsetU) << "frame " << s.frame;
    EXPECT_EQ(frames->GetOffsetV(s.frame), s.offsetV) << "frame " << s.frame;
  }
}

TEST_F(TextureAnimation, FramesScaleTheCoordinatesIntoTheCurrentCell) {
  auto frames = CreateKind<CPTexAnimFrames>("anim", {"4", "2", "8"});
  ASSERT_TRUE(frames);
  const SPVertex in = Vertex(1.0f, 1.0f);

  // Half a second of frame time: frame 4, the first cell of the second row.
  SPVertex out = ApplyOnce(*frames, in, 0.5f);
  EXPECT_EQ(frames->GetCurrentFrame(), 4);
  EXPECT_EQ(out.u, 0.25f);
  EXPECT_EQ(out.v, 1.0f);
  // Another half second: frame 0 again.
  out = ApplyOnce(*frames, Vertex(0.5f, 0.5f), 0.5f);
  EXPECT_EQ(frames->GetCurrentFrame(), 0);
  EXPECT_EQ(out.u, 0.125f);
  EXPECT_EQ(out.v, 0.25f);
  // Three eighths: frame 3, the last cell of the first row.
  out = ApplyOnce(*frames, Vertex(0.0f, 0.0f), 0.375f);
  EXPECT_EQ(out.u, 0.75f);
  EXPECT_EQ(out.v, 0.0f);
  // Everything but the first coordinates is copied.
  SPVertex expected = Vertex(0.0f, 0.0f);
  expected.u = out.u, expected.v = out.v;
  EXPECT_TRUE(SameBytes(out, expected));
}

TEST_F(TextureAnimation, FramesOfATallGridAndExtremeTimesStayInsideTheGrid) {
  auto tall = CreateKind<CPTexAnimFrames>("anim", {"3", "3", "2"});
  ASSERT_TRUE(tall);
  // Four seconds at 2 frames a second gives frame 8 of 9. That is column 8 mod 3 = 2 and row 8 div
  // 3 = 2, so both offsets are 2/3; hence the approximate comparison.
  tall->Update(4.0f);  // frame 8: bottom right
  EXPECT_EQ(tall->GetCurrentFrame(), 8);
  EXPECT_FLOAT_EQ(tall->GetOffsetU(8), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(tall->GetOffsetV(8), 2.0f / 3.0f);

  // A still grid stays on its first frame.
  auto still = CreateKind<CPTexAnimFrames>("anim", {"4", "2", "0"});
  ASSERT_TRUE(still);
  still->Update(100.0f);
  EXPECT_EQ(still->GetCurrentFrame(), 0);

  // A going-back time step counts backwards around the loop.
  auto back = CreateKind<CPTexAnimFrames>("anim", {"4", "2", "8"});
  ASSERT_TRUE(back);
  // -0.25 s at 8 frames a second is -2 frames, which wraps to 6 rather than going negative.
  back->Update(-0.25f);
  EXPECT_EQ(back->GetCurrentFrame(), 6);

  // Rates and times far beyond a 32-bit frame number.
  const float times[] = {1e6f, 3e7f, 1e30f, std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::infinity()};
  // The rates go up to near the float maximum and the times include infinity, so elapsed × rate
  // can overflow. The only demand is that the frame stays within the 15 cells of the 5 × 3 grid.
  for (const char* rate : {"1000000", "99999999999999999999", "340000000000000000000000000000000000000"}) {
    for (float t : times) {
      auto fast = CreateKind<CPTexAnimFrames>("anim", {"5", "3", rate});
      ASSERT_TRUE(fast);
      fast->Update(t);
      EXPECT_GE(fast->GetCurrentFrame(), 0) << rate << " at " << t;
      EXPECT_LT(fast->GetCurrentFrame(), 15) << rate << " at " << t;
      // u = 0.5 falls at 0.1 inside a 5-wide cell, so any valid cell keeps u within 0..1, and
      // likewise v.
      const SPVertex out = ApplyOnce(*fast, Vertex(0.5f, 0.5f), 1.0f);
      EXPECT_TRUE(out.u >= 0.0f && out.u <= 1.0f) << rate << " at " << t;
      EXPECT_TRUE(out.v >= 0.0f && out.v <= 1.0f) << rate << " at " << t;
    }
  }
}

// ---------------------------------------------------------------------------
// "flick"

TEST_F(TextureAnimation, FlickStartsAtARandomWholeSecondAndClonesDoNotDraw) {
  // Records the first three numbers after seed 1, then reseeds, so the constructions below consume
  // the same sequence.
  win::srand(1);
  const int first = win::rand(), second = win::rand(), third = win::rand();
  win::srand(1);
  auto a = CreateKind<CPTexAnimFlick>("flick", {"1", "0", "255"});
  auto b = CreateKind<CPTexAnimFlick>("flick", {"1", "0", "255"});
  ASSERT_TRUE(a && b);
  // Each flick construction draws one number as its phase time in whole seconds, so a takes the
  // first and b the second.
  EXPECT_EQ(a->GetPhaseTime(), static_cast<float>(first));
  EXPECT_EQ(b->GetPhaseTime(), static_cast<float>(second));
  // Clone copies the phase without drawing, which the third number still coming next confirms.
  std::unique_ptr<CPTextureAnimation> copy(a->Clone());
  EXPECT_EQ(static_cast<CPTexAnimFlick*>(copy.get())->GetPhaseTime(), static_cast<float>(first));
  EXPECT_EQ(win::rand(), third);
}

TEST_F(TextureAnimation, FlickLevelSwingsOnASineBetweenLowAndHigh) {
  // Low 0, high 200: amplitude 100 around the middle 100, half a turn a
  // second. The phase is brought back to 0 first.
  auto flick = CreateKind<CPTexAnimFlick>("flick", {"3.14159265", "0", "200"});
  ASSERT_TRUE(flick);
  EXPECT_EQ(flick->GetAmplitude(), 100.0f);
  EXPECT_EQ(flick->GetMiddle(), 100);
  // Stepping by minus the random phase brings the phase time to exactly 0, so the sine starts from
  // the middle.
  flick->Update(-flick->GetPhaseTime());
  ASSERT_EQ(flick->GetPhaseTime(), 0.0f);
  EXPECT_EQ(flick->GetLevel(), 100);

  struct Step {
    float phase;
    int level;
  } steps[] = {{0.25f, 170}, {0.5f, 200}, {0.75f, 170}, {1.25f, 29}, {1.5f, 0}, {1.75f, 29}, {2.25f, 170}};
  float phase = 0.0f;
  for (const Step& s : steps) {
    flick->Update(s.phase - phase);
    phase = s.phase;
    EXPECT_EQ(flick->GetLevel(), s.level) << "phase " << s.phase;
  }

  // Truncation toward zero: 41..60 swings through 40..59. High below low
  // swings the other way round.
  struct Range {
    const char *low, *high;
    int least, most;
  } ranges[] = {{"0", "255", 0, 254}, {"255", "0", 0, 255}, {"41", "60", 40, 59}, {"90", "90", 90, 90}};
  for (const Range& r : ranges) {
    auto swing = CreateKind<CPTexAnimFlick>("flick", {"1", r.low, r.high});
    ASSERT_TRUE(swing);
    int least = 1000, most = -1000;
    // 2000 steps of 0.01 s at 1 radian a second cover about three full turns, so both extremes are
    // reached.
    for (int i = 0; i < 2000; ++i) {
      swing->Update(0.01f);
      least = std::min(least, swing->GetLevel());
      most = std::max(most, swing->GetLevel());
    }
    EXPECT_EQ(least, r.least) << r.low << ", " << r.high;
    EXPECT_EQ(most, r.most) << r.low << ", " << r.high;
  }
}

TEST_F(TextureAnimation, FlickScalesTheSourceAlphaAndWhitensTheColour) {
  struct AlphaCase {
    const char* level;
    uint32_t sourceAlpha, alpha;
  } cases[] = {{"255", 255, 255}, {"255", 1, 1},    {"255", 77, 77}, {"255", 0, 0},
               {"128", 255, 128}, {"128", 100, 50}, {"0", 255, 0},   {"64", 200, 50}};
  for (const AlphaCase& c : cases) {
    // Frequency 0: the level is the middle of equal levels.
    auto flick = CreateKind<CPTexAnimFlick>("flick", {"0", c.level, c.level});
    ASSERT_TRUE(flick);
    const SPVertex in = Vertex(0.25f, 0.75f, c.sourceAlpha << 24 | 0x00102030);
    const SPVertex out = ApplyOnce(*flick, in, 0.1f);
    EXPECT_EQ(out.diffuse, c.alpha << 24 | 0x00FFFFFF) << "level " << c.level << ", alpha " << c.sourceAlpha;
    SPVertex expected = in;
    expected.diffuse = out.diffuse;
    // Only diffuse may differ from the input; every other byte is passed through.
    EXPECT_TRUE(SameBytes(out, expected));
  }
}

TEST_F(TextureAnimation, FlickAdvancesByTheFrameTimeWhenApplied) {
  auto flick = CreateKind<CPTexAnimFlick>("flick", {"1", "0", "255"});
  ASSERT_TRUE(flick);
  const float start = flick->GetPhaseTime();
  ApplyOnce(*flick, Vertex(0, 0), 0.25f);
  // A zero frame time leaves the phase where it was, so only the 0.25 s and 0.5 s passes count.
  ApplyOnce(*flick, Vertex(0, 0), 0.0f);  // an inactive pass
  ApplyOnce(*flick, Vertex(0, 0), 0.5f);
  EXPECT_EQ(flick->GetPhaseTime(), start + 0.25f + 0.5f);
}

// ---------------------------------------------------------------------------
// "movingtex"

TEST_F(TextureAnimation, MovingOffsetsStartAtARandomPhaseAndWrapIntoTheUnitRange) {
  // Seeds, reads the first number, then reseeds, so the animation's start can be predicted from
  // it.
  win::srand(1);
  const float r = static_cast<float>(win::rand());  // 41
  win::srand(1);
  auto moving = CreateKind<CPTexAnimMoving>("movingtex", {"0.5", "0"});
  ASSERT_TRUE(moving);
  // The start offset on each axis is a random whole number times that axis's speed: 41 × 0.5 =
  // 20.5 on u, and 0 on v, whose speed is 0.
  EXPECT_EQ(moving->GetOffsetU(), r * 0.5f);
  EXPECT_EQ(moving->GetOffsetV(), 0.0f);

  // The first Apply brings 20.5 into the unit range; then half a unit a
  // second, and exactly 1 stays 1.
  struct Step {
    float frameTime, offsetU, u;
  } steps[] = {{0.0f, 0.5f, 0.625f},   {0.25f, 0.625f, 0.75f}, {0.25f, 0.75f, 0.875f}, {0.5f, 1.0f, 1.125f},
               {0.25f, 0.125f, 0.25f}, {1.0f, 0.625f, 0.75f},  {4.0f, 0.625f, 0.75f}};
  for (const Step& s : steps) {
    const SPVertex out = ApplyOnce(*moving, Vertex(0.125f, 0.5f), s.frameTime);
    EXPECT_EQ(moving->GetOffsetU(), s.offsetU);
    EXPECT_EQ(out.u, s.u);
    EXPECT_EQ(out.v, 0.5f);
    SPVertex expected = Vertex(0.125f, 0.5f);
    expected.u = out.u;
    EXPECT_TRUE(SameBytes(out, expected));
  }

  // Backwards: -0.25 a second on v.
  win::srand(1);
  // Reseeded, so v starts at 41 × −0.25 = −10.25.
  auto back = CreateKind<CPTexAnimMoving>("movingtex", {"0", "-0.25"});
  ASSERT_TRUE(back);
  back->Update(0.0f);
  EXPECT_EQ(back->GetOffsetV(), 0.75f);  // -10.25 brought up
  back->Update(1.0f);
  // 0.75 − 0.25 = 0.5; then 2 s take 0.5 more to exactly 0, which stays 0 because only negative
  // values are raised.
  EXPECT_EQ(back->GetOffsetV(), 0.5f);
  back->Update(2.0f);
  EXPECT_EQ(back->GetOffsetV(), 0.0f);  // exactly 0 stays
  back->Update(1.0f);
  EXPECT_EQ(back->GetOffsetV(), 0.75f);
}

TEST_F(TextureAnimation, MovingWrapEqualsStepsOfOneAndAlwaysEnds) {
  // The reduction one step at a time, as reference.
  auto stepwise = [](float offset) {
    while (offset > 1.0f) offset -= 1.0f;
    while (offset < 0.0f) offset += 1.0f;
    return offset;
  };
  // The step is not a power of two, so the offsets take irregular fractions across several hundred
  // whole turns in both directions.
  for (float offset = -300.0f; offset <= 300.0f; offset += 0.0390625f * 1.1f)
    EXPECT_EQ(CPTexAnimMoving::Wrap(offset), stepwise(offset)) << offset;
  for (float offset : {-1e-10f, -0.0f, 1.0000001f, 4096.5f, -4096.5f, 1e-30f, 12345.678f, -9876.543f})
    EXPECT_EQ(CPTexAnimMoving::Wrap(offset), stepwise(offset)) << offset;

  // Offsets no step of one can move: whole numbers above 1 end at 1, below
  // 0 at 0; what is not a number ends at 0.
  const float inf = std::numeric_limits<float>::infinity();
  struct Far {
    float offset, wrapped;
  } far[] = {
      {16777216.0f, 1.0f}, {1e30f, 1.0f}, {-1e30f, 0.0f},       {std::numeric_limits<float>::max(), 1.0f},
      {inf, 0.0f},         {-inf, 0.0f},  {std::nanf(""), 0.0f}};
  for (const Far& f : far) EXPECT_EQ(CPTexAnimMoving::Wrap(f.offset), f.wrapped) << f.offset;

  // A speed that overflows keeps the coordinates finite.
  auto fast = CreateKind<CPTexAnimMoving>("movingtex", {"300000000000000000000000000000000000000", "0"});
  ASSERT_TRUE(fast);
  const SPVertex out = ApplyOnce(*fast, Vertex(0.5f, 0.5f), 100.0f);
  EXPECT_TRUE(std::isfinite(out.u) && std::isfinite(out.v));
}

// ---------------------------------------------------------------------------
// "fade"

TEST_F(TextureAnimation, FadeFallsToZeroAndStays) {
  auto fade = CreateKind<CPTexAnimFade>("fade", {"255"});
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->GetAlpha(), 255.0f);
  struct Step {
    float frameTime, alpha;
    uint32_t byte;
  } steps[] = {{0.0f, 255.0f, 255}, {0.5f, 127.5f, 127}, {0.25f, 63.75f, 63},
               {0.25f, 0.0f, 0},    {1.0f, 0.0f, 0},     {0.0f, 0.0f, 0}};
  for (const Step& s : steps) {
    const SPVertex in = Vertex(0.25f, 0.5f, 0x80123456);
    const SPVertex out = ApplyOnce(*fade, in, s.frameTime);
    EXPECT_EQ(fade->GetAlpha(), s.alpha);
    EXPECT_EQ(out.diffuse, s.byte << 24 | 0x00FFFFFF);
    SPVertex expected = in;
    expected.diffuse = out.diffuse;
    EXPECT_TRUE(SameBytes(out, expected));
  }

  // Exactly at one second it is 0, and later too.
  auto second = CreateKind<CPTexAnimFade>("fade", {"255"});
  // 255 × 1.0 leaves exactly 0.
  second->Update(1.0f);
  EXPECT_EQ(second->GetAlpha(), 0.0f);

  // What is not a number ends at 0; a negative speed keeps it opaque
  // instead of wrapping its byte back to 0.
  auto odd = CreateKind<CPTexAnimFade>("fade", {"10"});
  // A NaN frame time must still end at a definite alpha of 0.
  odd->Update(std::nanf(""));
  EXPECT_EQ(odd->GetAlpha(), 0.0f);
  auto rising = CreateKind<CPTexAnimFade>("fade", {"-100"});
  rising->Update(0.5f);
  EXPECT_EQ(rising->GetAlpha(), 255.0f);
  // Ten more seconds at −100 would reach 1255 without the hold; the byte still reads 255.
  EXPECT_EQ(Alpha(ApplyOnce(*rising, Vertex(0, 0), 10.0f)), 255u);
}

// ---------------------------------------------------------------------------
// "environment"

TEST_F(TextureAnimation, EnvironmentDerivesTheSecondCoordinatesFromPositionAndNormal) {
  // Environment entries are refused in the game, so this test runs in the launcher.
  SetProgram(EProgram::Launcher);
  struct EnvCase {
    const char* scale;
    float x, y, nx, ny, u2, v2;
  } cases[] = {{"4", 2, -4, 0.5f, -1, 0.75f, -1.5f},
               {"1", 0.25f, 0.5f, 0, 0, 0.25f, 0.5f},
               {"0.5", -1, 3, 1, 1, -1.5f, 6.5f},
               {"-2", 8, 8, -0.5f, 0.5f, -4.25f, -3.75f}};
  for (const EnvCase& c : cases) {
    auto environment = CreateKind<CPTexAnimEnvironment>("environment", {c.scale});
    ASSERT_TRUE(environment);
    SPVertex in = Vertex(0.25f, 0.5f);
    in.x = c.x, in.y = c.y, in.nx = c.nx, in.ny = c.ny;
    const SPVertex out = ApplyOnce(*environment, in, 0.5f);
    EXPECT_EQ(out.u2, c.u2) << "scale " << c.scale;
    EXPECT_EQ(out.v2, c.v2) << "scale " << c.scale;
    SPVertex expected = in;
    expected.u2 = c.u2, expected.v2 = c.v2;
    // Only the second coordinates change; u and v stay as given.
    EXPECT_TRUE(SameBytes(out, expected));
  }
}

// ---------------------------------------------------------------------------
// Every kind

struct KindEntry {
  const char* keyword;
  std::vector<std::string> parameters;
};

// One valid entry of each kind, for the tests that run every kind. The environment entry needs the
// launcher, so those tests set it first.
const KindEntry kEveryKind[] = {{"anim", {"4", "2", "8"}},
                                {"flick", {"2.5", "30", "220"}},
                                {"movingtex", {"0.3", "-0.7"}},
                                {"fade", {"100"}},
                                {"environment", {"3"}}};

// Five vertices that differ in u, v, alpha (50 up to 210 in steps of 40), position and normal, so
// every kind changes each of them.
std::vector<SPVertex> Mesh() {
  std::vector<SPVertex> mesh;
  for (int i = 0; i < 5; ++i) {
    SPVertex v = Vertex(0.1f * i, 1.0f - 0.2f * i, static_cast<uint32_t>(40 * i + 50) << 24 | 0x00345678);
    v.x = 0.7f * i - 1.0f, v.y = 1.5f - 0.3f * i, v.nx = 0.2f * i, v.ny = -0.1f * i;
    mesh.push_back(v);
  }
  return mesh;
}

TEST_F(TextureAnimation, ApplyInPlaceGivesWhatApplyIntoAnotherArrayGives) {
  SetProgram(EProgram::Launcher);
  for (const KindEntry& k : kEveryKind) {
    auto animation = Create(k.keyword, k.parameters);
    ASSERT_TRUE(animation) << k.keyword;
    animation->Update(0.3f);
    // The clone starts from the same state as the original, so the two can be compared step by
    // step.
    std::unique_ptr<CPTextureAnimation> twin(animation->Clone());

    const std::vector<SPVertex> source = Mesh();
    std::vector<SPVertex> apart(source.size());
    std::vector<SPVertex> inPlace = source;
    for (float frameTime : {0.2f, 0.45f}) {
      g_FrameDelta = frameTime;
      // One copy writes into a separate array and the other writes over its own input. Equal bytes
      // show that Apply gives the same result when input and output are the same array.
      animation->Apply(apart.data(), source.data(), static_cast<int>(source.size()));
      inPlace = source;
      twin->Apply(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
      for (size_t i = 0; i < source.size(); ++i)
        EXPECT_TRUE(SameBytes(apart[i], inPlace[i])) << k.keyword << " vertex " << i;
    }
    // Vertex 3 must differ from its source, so the equality above is not simply two untouched
    // copies.
    EXPECT_FALSE(SameBytes(apart[3], source[3])) << k.keyword << " changed nothing";
  }
}

TEST_F(TextureAnimation, ClonesContinueFromTheStateAndThenGoTheirOwnWay) {
  SetProgram(EProgram::Launcher);
  const std::vector<SPVertex> source = Mesh();
  const int count = static_cast<int>(source.size());
  for (const KindEntry& k : kEveryKind) {
    auto animation = Create(k.keyword, k.parameters);
    ASSERT_TRUE(animation) << k.keyword;
    // Three updates of 0.35 s give each kind a state away from its start before it is cloned.
    for (int i = 0; i < 3; ++i) animation->Update(0.35f);
    std::unique_ptr<CPTextureAnimation> copy(animation->Clone());
    ASSERT_NE(copy.get(), animation.get());
    EXPECT_EQ(KindOf(copy.get()), KindOf(animation.get())) << k.keyword;

    // The same steps give the same vertices.
    std::vector<SPVertex> a(count), b(count);
    g_FrameDelta = 0.15f;
    animation->Apply(a.data(), source.data(), count);
    copy->Apply(b.data(), source.data(), count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(SameBytes(a[i], b[i])) << k.keyword << " vertex " << i;

    // Moving the copy on leaves the original where it was.
    copy->Update(0.6f);
    std::unique_ptr<CPTextureAnimation> again(animation->Clone());
    // Zero frame time, so neither Apply below advances its animation and only the stored state is
    // compared.
    g_FrameDelta = 0.0f;
    animation->Apply(a.data(), source.data(), count);
    again->Apply(b.data(), source.data(), count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(SameBytes(a[i], b[i])) << k.keyword << " vertex " << i;
  }

  // The state itself.
  auto frames = CreateKind<CPTexAnimFrames>("anim", {"4", "2", "8"});
  // 0.625 s at 8 frames a second gives frame 5, and the clone keeps both the frame and the elapsed
  // time.
  frames->Update(0.625f);
  std::unique_ptr<CPTextureAnimation> framesCopy(frames->Clone());
  auto* f = static_cast<CPTexAnimFrames*>(framesCopy.get());
  EXPECT_EQ(f->GetCurrentFrame(), 5);
  EXPECT_EQ(f->GetElapsedTime(), 0.625f);
  auto fade = CreateKind<CPTexAnimFade>("fade", {"255"});
  fade->Update(0.5f);
  std::unique_ptr<CPTextureAnimation> fadeCopy(fade->Clone());
  // 255 − 100 × 0.5 per 255... that is, 255 × 0.5 = 127.5 taken from 255, gives 127.5, carried
  // over by the clone.
  EXPECT_EQ(static_cast<CPTexAnimFade*>(fadeCopy.get())->GetAlpha(), 127.5f);
  auto moving = CreateKind<CPTexAnimMoving>("movingtex", {"0.5", "0.25"});
  // A zero update wraps the random start into 0..1 before cloning, and the copy keeps the wrapped
  // offsets.
  moving->Update(0.0f);
  std::unique_ptr<CPTextureAnimation> movingCopy(moving->Clone());
  EXPECT_EQ(static_cast<CPTexAnimMoving*>(movingCopy.get())->GetOffsetU(), moving->GetOffsetU());
  EXPECT_EQ(static_cast<CPTexAnimMoving*>(movingCopy.get())->GetOffsetV(), moving->GetOffsetV());
}

TEST_F(TextureAnimation, ResetReturnsFadeToFullAlphaOnlyInTheLauncher) {
  const std::vector<SPVertex> source = Mesh();
  const int count = static_cast<int>(source.size());
  for (EProgram program : {EProgram::Launcher, EProgram::Game}) {
    // The launcher is set while creating, so environment can be made; Reset is then called under
    // the program being tested.
    SetProgram(EProgram::Launcher);  // to have every kind
    for (const KindEntry& k : kEveryKind) {
      auto animation = Create(k.keyword, k.parameters);
      ASSERT_TRUE(animation) << k.keyword;
      animation->Update(1.25f);
      std::unique_ptr<CPTextureAnimation> untouched(animation->Clone());
      SetProgram(program);
      // Reset's effect is checked against a clone taken just before it. Only a fade in the
      // launcher returns to full alpha; every other kind, and a fade in the game, must match the
      // clone byte for byte.
      animation->Reset();

      std::vector<SPVertex> reset(count), kept(count);
      g_FrameDelta = 0.0f;
      animation->Apply(reset.data(), source.data(), count);
      untouched->Apply(kept.data(), source.data(), count);
      const bool fadeInLauncher = KindOf(animation.get()) == Expect::Fade && program == EProgram::Launcher;
      for (int i = 0; i < count; ++i) {
        if (fadeInLauncher) {
          EXPECT_EQ(Alpha(reset[i]), 255u) << "vertex " << i;
        } else {
          EXPECT_TRUE(SameBytes(reset[i], kept[i])) << k.keyword << " vertex " << i;
        }
      }
      if (fadeInLauncher) {
        // The untouched fade keeps its state: 255 − 1.25 × 100 = 130.
        EXPECT_EQ(Alpha(kept[0]), 130u);  // 255 - 1.25 x 100, not reset
      }
      // Back to the launcher, so the next kind, environment included, can be created.
      SetProgram(EProgram::Launcher);
    }
  }
}

// ---------------------------------------------------------------------------
// A game object's list

class TextureAnimationOnObject : public TextureAnimation {
 protected:
  // Drops the object, then runs CollectGarbage while g_PendingDeletes has entries, at most four
  // rounds, so nothing queued here carries into the next test.
  void TearDown() override {
    object = nullptr;
    for (int i = 0; i < 4 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
    TextureAnimation::TearDown();
  }

  // Two vertices at u 0.125 and 0.5, alpha 255, drawn with the list.
  std::vector<SPVertex> Draw(const std::string& entries, float frameTime) {
    // Each call makes a new object, replacing the one from any earlier call. Every description
    // used here must add exactly two animations.
    object = CPSmartPtr<CPGameObject>(new CPGameObject("flag"));
    object->modelVertices = {Vertex(0.125f, 0.25f, 0xFF000000), Vertex(0.5f, 1.0f, 0xFF000000)};
    object->indices = {0, 1, 1};
    object->textureAnimationsOn = true;
    EXPECT_EQ(AddTextureAnimations(entries, object->textureAnimations), 2) << entries;
    gfx::D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    // The identity placement keeps world vertices equal to the model vertices, so the checks below
    // can use model values.
    object->Place(identity);
    std::vector<SPVertex> out(2);
    uint16_t indices[3];
    g_FrameDelta = frameTime;
    // The animations run on the written copy; worldVertices must keep the model's u and black
    // colour.
    object->WriteGeometry(out.data(), indices, 0);
    // The object's own vertices are left alone.
    EXPECT_EQ(object->worldVertices[0].u, 0.125f);
    EXPECT_EQ(object->worldVertices[0].diffuse, 0xFF000000u);
    return out;
  }

  CPSmartPtr<CPGameObject> object;
};

TEST_F(TextureAnimationOnObject, TwoAnimationsCombineInListOrder) {
  // Scrolled coordinates and the faded colour both appear.
  win::srand(1);  // movingtex starts at 41 x 0.5 = 20.5, which becomes 0.5
  // The scroll starts at 20.5, and 0.5 s at 0.5 a second adds 0.25. 20.75 wraps to 0.75, which is
  // added to each u. The fade reaches 127.5, giving byte 0x7F over white.
  std::vector<SPVertex> out = Draw("movingtex 0.5,0;fade 255", 0.5f);
  EXPECT_EQ(out[0].u, 0.125f + 0.75f);
  EXPECT_EQ(out[1].u, 0.5f + 0.75f);
  EXPECT_EQ(out[1].v, 1.0f);
  EXPECT_EQ(out[0].diffuse, 0x7FFFFFFFu);
  EXPECT_EQ(out[1].diffuse, 0x7FFFFFFFu);

  // The flicker scales the alpha the fade left: 127 x 128 / 255 = 63.
  out = Draw("fade 255;flick 0,128,128", 0.5f);
  EXPECT_EQ(Alpha(out[0]), 63u);
  // The other way round the fade overwrites the flicker's alpha.
  out = Draw("flick 0,128,128;fade 255", 0.5f);
  EXPECT_EQ(Alpha(out[0]), 127u);

  // Scrolling before the grid is scaled into the cell with it; after, not.
  win::srand(1);
  out = Draw("movingtex 0,0.5;anim 1,2,0", 0.0f);  // v offset 0.5
  // Scroll first: v = 1 + 0.5, then the grid halves it for two rows, and frame 0 adds no offset.
  EXPECT_EQ(out[1].v, (1.0f + 0.5f) * 0.5f);
  win::srand(1);
  out = Draw("anim 1,2,0;movingtex 0,0.5", 0.0f);
  // Grid first: v = 1 × 0.5 + 0, then the scroll adds 0.5 unscaled.
  EXPECT_EQ(out[1].v, 1.0f * 0.5f + 0.5f);
}

}  // namespace
