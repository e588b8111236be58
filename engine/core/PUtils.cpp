/*
 * Defines the shared globals and the helpers: character tests and trimming, number reading that
 * checks the text before or instead of the C runtime, ASCII case conversion, and clamped inverse
 * cosine and sine. It also holds the ray-plane parameter and the projected point-in-triangle test.
 */
#include "engine/core/PUtils.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

std::string g_WebPageAddress;
const char kStatisticsPageAddress[] = "http://www.zorvane.example/stats/zorvane.html";
uint8_t g_ExitFlag = 0;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The tail is erased first so that begin still indexes the same character when the head goes; an
// all-blank string ends empty.
std::string& TrimBlanks(std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && IsBlank(s[begin])) ++begin;
  size_t end = s.size();
  while (end > begin && IsBlank(s[end - 1])) --end;
  s.erase(end);
  s.erase(0, begin);
  return s;
}

bool IsNumber(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return true;
}

bool IsInteger(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The white space the C runtime's number readers skip.
bool IsCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int32_t ParseInt(const std::string& text) {
  const char* p = text.c_str();
  while (IsCSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Accumulated as a negative number, which holds INT32_MIN, and held there
  // once it passes the range.
  constexpr long long kBeyond = -(static_cast<long long>(INT32_MAX) + 2);
  long long value = 0;
  // Example: "2147483648" accumulates to -2147483648 and, negated, clamps to INT32_MAX. A longer
  // run of digits stops at kBeyond, one below INT32_MIN, so the long long never overflows.
  for (; IsDigit(*p); ++p) value = std::max(value * 10 - (*p - '0'), kBeyond);
  if (!negative) value = -value;
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

float ParseFloat(const std::string& text) {
  const char* start = text.c_str();
  while (IsCSpace(*start)) ++start;
  const char* p = start + (*start == '+' || *start == '-');
  // Text with no digit after the sign (".", "-", "inf", "nan"), or with a "0x" prefix, returns 0
  // before strtod can read it; ".5" still passes.
  if (!IsDigit(*p) && !(*p == '.' && IsDigit(p[1]))) return 0.0f;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0f;
  // One C locale, made on the first call, so the point is "." whatever the process locale is.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const double value = strtod_l(start, nullptr, cLocale);
  // strtod gives HUGE_VAL on overflow, and doubles between FLT_MAX and that also map to an
  // infinity of their sign rather than being cast.
  if (std::fabs(value) > FLT_MAX) return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

std::string& ToLower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string& ToUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

float SafeAcos(float x) {
  double v = x;
  // A not-a-number input fails both tests and reaches acos unchanged.
  if (v > 1.0)
    v = 1.0;
  else if (v < -1.0)
    v = -1.0;
  return static_cast<float>(std::acos(v));
}

float SafeAsin(float x) {
  double v = x;
  if (v > 1.0)
    v = 1.0;
  else if (v < -1.0)
    v = -1.0;
  return static_cast<float>(std::asin(v));
}

float RayPlaneDistance(const float origin[3], const float direction[3], const float plane[4]) {
  // k is the dot product of the plane normal and the direction, and only a ray running against the
  // normal (k < 0) is measured. Example: plane (0, 0, 1, 0), origin (0, 0, 5) and direction (0, 0,
  // -1) give k = -1 and t = 5.
  const float k = plane[0] * direction[0] + plane[1] * direction[1] + plane[2] * direction[2];
  // Also false for a not-a-number k, which then gives -1 like a parallel ray.
  if (!(k < 0.0f)) return -1.0f;
  return -(plane[0] * origin[0] + plane[1] * origin[1] + plane[2] * origin[2] + plane[3]) / k;
}

bool PointInTriangle(const float x[3], const float p[3], const float q[3], const float r[3]) {
  const float u[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  const float w[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
  const float nz = std::fabs(u[0] * w[1] - w[0] * u[1]);
  const float ny = std::fabs(u[0] * w[2] - u[2] * w[0]);
  const float nx = std::fabs(w[2] * u[1] - u[2] * w[1]);

  // Drops the axis of the largest normal component so that the projected triangle keeps the most
  // area; ties go to the earlier test.
  int s, h;  // sweep and height axes
  if (nz >= nx && nz >= ny) {
    s = 0, h = 1;
  } else if (ny >= nz && ny >= nx) {
    s = 0, h = 2;
  } else if (nx >= nz && nx >= ny) {
    s = 1, h = 2;
  } else {
    return false;  // not-a-number normal
  }

  const float* edges[3][2] = {{p, q}, {q, r}, {r, p}};
  // Counts the edges that span x on the sweep axis and reach x or above on the height axis; x is
  // inside when exactly one does. Example: triangle (0,0,0), (1,0,0), (0,1,0) with x (0.2, 0.2,
  // 0): only edge q-r passes, at height 0.8, so the result is true.
  int count = 0;
  for (const auto& edge : edges) {
    const float* a = edge[0];
    const float* b = edge[1];
    const bool between = (a[s] <= x[s] && x[s] <= b[s]) || (b[s] <= x[s] && x[s] <= a[s]);
    if (!between) continue;
    const float height = (b[h] - a[h]) / (b[s] - a[s]) * (x[s] - a[s]) + a[h];
    if (height >= x[h]) ++count;
  }
  return count == 1;
}
