/*
 * Tests the free helpers in PUtils: blank trimming and testing, character-set checks for numbers,
 * atoi- and atof-like parsing with 32-bit clamping, ASCII-only case conversion, clamped inverse
 * trigonometry, ray–plane distance and point-in-triangle. Most tests are case tables run in a loop
 * that prints the input on failure.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/PUtils.h"

namespace {

TEST(Utils, TrimBlanks) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {" \ta b\r\n", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\n\nx\ty\t", "x\ty"}, {"a  b", "a  b"},
  };
  for (auto& c : cases) {
    std::string s = c.in;
    // TrimBlanks trims in place and returns the same string object.
    EXPECT_EQ(&TrimBlanks(s), &s);
    EXPECT_EQ(s, c.out) << "input \"" << c.in << "\"";
  }
}

TEST(Utils, IsBlankOnlyTheFourBlanks) {
  // Covers all 256 byte values, including those that become negative chars.
  for (int c = 0; c < 256; ++c) {
    const bool expected = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    EXPECT_EQ(IsBlank(static_cast<char>(c)), expected) << c;
  }
}

// Only the characters are checked, not their order or count: "--5", "1.2.3", "-" and the empty
// string all pass, while '+', 'e', ',' and a blank fail.
TEST(Utils, NumberTestsCheckTheCharacterSetOnly) {
  struct Case {
    const char* text;
    bool number, integer;
  } cases[] = {
      {"", true, true},      {"-.5", true, false},   {"1,5", false, false}, {"3.0", true, false},
      {"--5", true, true},   {"1.2.3", true, false}, {"-", true, true},     {"+5", false, false},
      {"1e5", false, false}, {" 5", false, false},   {"640", true, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(IsNumber(c.text), c.number) << c.text;
    EXPECT_EQ(IsInteger(c.text), c.integer) << c.text;
  }
}

// Out-of-range values clamp instead of wrapping: "2147483648" gives INT32_MAX and "-2147483649"
// gives INT32_MIN.
TEST(Utils, ParseIntReadsAsAtoiHeldTo32Bits) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  \t\n-17abc", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"3.9", 3},
      {"0x1F", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

// Reading stops at the first character that does not fit: "7e" gives 7 and "1,5" gives 1. "inf",
// "nan" and hex give 0, an overflow gives ±infinity and an underflow gives 0.
TEST(Utils, ParseFloatReadsAsAtof) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"1.5", 1.5f},
      {" \t-2.25xyz", -2.25f},
      {"+.5", 0.5f},
      {"3.", 3.0f},
      {"1e3", 1000.0f},
      {"2.5e-1;", 0.25f},
      {"7e", 7.0f},
      {"", 0.0f},
      {".", 0.0f},
      {"-", 0.0f},
      {"abc", 0.0f},
      {"1,5", 1.0f},
      {"0x10", 0.0f},
      {"inf", 0.0f},
      {"nan", 0.0f},
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e-50", 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFloat(c.text), c.value) << '"' << c.text << '"';
}

TEST(Utils, CaseConversionChangesAsciiLettersOnly) {
  // The bytes above ASCII must come back unchanged in both conversions.
  std::string s = "Data\\Scripts\\LIST.dat \xC0\xE0 09_";
  EXPECT_EQ(ToLower(s), "data\\scripts\\list.dat \xC0\xE0 09_");
  EXPECT_EQ(ToUpper(s), "DATA\\SCRIPTS\\LIST.DAT \xC0\xE0 09_");
}

TEST(Utils, SafeInverseTrigonometryClamps) {
  const float pi = 3.14159265f;
  // An input just above 1, such as a rounding error might give, is clamped to 1, so the result is
  // 0 instead of NaN.
  EXPECT_FLOAT_EQ(SafeAcos(1.0000001f), 0.0f);
  EXPECT_FLOAT_EQ(SafeAcos(-3.0f), pi);
  EXPECT_FLOAT_EQ(SafeAcos(0.0f), pi / 2);
  EXPECT_FLOAT_EQ(SafeAsin(-2.0f), -pi / 2);
  EXPECT_FLOAT_EQ(SafeAsin(2.0f), pi / 2);
  EXPECT_FLOAT_EQ(SafeAsin(0.5f), std::asin(0.5f));
}

TEST(Utils, RayPlaneDistance) {
  // The plane is given as (a, b, c, d), here z = 0; the origin lies 5 above it.
  const float plane[4] = {0, 0, 1, 0};
  const float origin[3] = {0, 0, 5};
  struct Case {
    float dir[3];
    float expected;
  } cases[] = {
      {{0, 0, -1}, 5.0f},  // towards the plane against its normal
      {{0, 0, 1}, -1.0f},  // along the normal
      {{1, 0, 0}, -1.0f},  // parallel
      {{0, 0, -2}, 2.5f},  // the parameter scales with the direction
  };
  // A ray going away from the plane or parallel to it gives -1. Otherwise the result is measured
  // in direction lengths: for (0, 0, -2) it is 5 / 2 = 2.5.
  for (auto& c : cases) EXPECT_FLOAT_EQ(RayPlaneDistance(origin, c.dir, plane), c.expected);

  const float behind[3] = {0, 0, -5};
  const float down[3] = {0, 0, -1};
  // Here t = -(n·o + d) / (n·dir) = -(-5) / (-1) = -5, a real negative parameter and not the -1
  // returned for a miss.
  EXPECT_FLOAT_EQ(RayPlaneDistance(behind, down, plane), -5.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float nanDir[3] = {nan, 0, 0};
  const float tilted[4] = {1, 0, 0, 0};
  // A NaN direction gives the -1 miss value.
  EXPECT_FLOAT_EQ(RayPlaneDistance(origin, nanDir, tilted), -1.0f);
}

TEST(Utils, PointInTriangle) {
  struct Case {
    float p[3], q[3], r[3];
  } triangles[] = {
      {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}},    // in the xy plane
      {{0, 0, 0}, {4, 0, 0}, {0, 0, 3}},    // in the xz plane
      {{0, 0, 0}, {0, 4, 0}, {0, 0, 3}},    // in the yz plane
      {{1, 2, 3}, {7, -1, 2}, {2, 5, -4}},  // general
  };
  for (auto& t : triangles) {
    float centroid[3];
    // The centroid lies inside any non-degenerate triangle, whichever plane it is in.
    for (int i = 0; i < 3; ++i) centroid[i] = (t.p[i] + t.q[i] + t.r[i]) / 3;
    EXPECT_TRUE(PointInTriangle(centroid, t.p, t.q, t.r));
  }
  const float p[3] = {0, 0, 0}, q[3] = {4, 0, 0}, r[3] = {0, 3, 0};
  const float beyond[3] = {5, 0.1f, 0};  // past the corner q along the sweep axis
  EXPECT_FALSE(PointInTriangle(beyond, p, q, r));
  const float above[3] = {1, 2.5f, 0};
  EXPECT_FALSE(PointInTriangle(above, p, q, r));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float bad[3] = {nan, nan, nan};
  const float x[3] = {0, 0, 0};
  // A NaN vertex makes every comparison false, and the result is "not inside".
  EXPECT_FALSE(PointInTriangle(x, bad, q, r));
}

}  // namespace
