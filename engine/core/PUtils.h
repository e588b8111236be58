// Small helpers shared by the whole engine: blank tests and trimming for the
// text parsers, character-set number tests, in-place case conversion,
// tolerant inverse cosine and sine, and the two geometric primitives of the
// collision boxes.
#pragma once

#include <cstdint>
#include <string>

// The address of the web page the launcher's dialog shows; empty until the
// launcher sets it.
extern std::string g_WebPageAddress;

// The publisher's statistics page, opened in the user's browser when either
// program ends: http on the publisher's server, path "/stats/zorvane.html".
extern const char kStatisticsPageAddress[];

// 1 once the launcher's road has returned and it is shutting down; the
// racing game's text setters then leave the screens alone. 0 otherwise, and
// always in the game.
extern uint8_t g_ExitFlag;

// Space, tab, carriage return and line feed.
bool IsBlank(char c);

// Removes blanks from both ends; blanks inside stay. Returns the same string.
std::string& TrimBlanks(std::string& s);

// Character-set tests only: every byte a digit, "." or "-" (IsNumber), a
// digit or "-" (IsInteger). Both are true for the empty string.
bool IsNumber(const std::string& s);
bool IsInteger(const std::string& s);

// Numbers read from text as the C runtime's atoi and atof read them: white
// space skipped, an optional sign, then the longest decimal number; what
// follows is ignored, and text that does not start so reads as 0. ParseInt
// holds the value to 32 bits. ParseFloat takes "." as the point whatever the
// locale, knows no hexadecimal, "inf" or "nan" (they read as 0), and gives
// an infinity of the number's sign beyond the float range.
int32_t ParseInt(const std::string& text);
float ParseFloat(const std::string& text);

// ASCII letters only; other bytes stay. Return the same string.
std::string& ToLower(std::string& s);
std::string& ToUpper(std::string& s);

// Inverse cosine and sine of x clamped into [-1, 1].
float SafeAcos(float x);
float SafeAsin(float x);

// The ray parameter at which origin + t * direction meets the plane
// (a, b, c, d), or -1 when the ray runs along the plane's normal or parallel
// to the plane. The result is negative when the plane lies behind the origin.
float RayPlaneDistance(const float origin[3], const float direction[3], const float plane[4]);

// Whether point x lies inside the triangle p, q, r, tested in the plane the
// triangle projects onto with the largest area.
bool PointInTriangle(const float x[3], const float p[3], const float q[3], const float r[3]);
