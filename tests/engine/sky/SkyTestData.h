// Sky description files written for the tests: a description built from a
// few choices, and the small cloud and weather files it names.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace skytest {

// An RGB triple; Text writes each one as its label followed by r, g and b on a single line.
struct Colour {
  float r, g, b;
};

struct BillboardFrame {
  float angleDegrees = 0;
  int effect = 0;
  float scale = 1;
  int advance = 0;
};

// One keyframe, written by Description::Text in this order: its scalar lines, one Gradient line
// per colour, the five fixed colour lines, the Spare and Bright lines, then its billboard frames.
struct Keyframe {
  float duration = 10;
  float alpha = 255;
  float angleDegrees = 0;
  int overcastChannel = 3;
  // Grey fills np entries here, so the count agrees with the description's Points line.
  std::vector<Colour> gradient;
  Colour sun{200, 200, 200}, ambient{50, 50, 50}, sharedB{1, 2, 3}, sharedA{4, 5, 6}, fog{100, 110, 120};
  int bright = 0;
  std::vector<BillboardFrame> billboards;
};

struct Billboard {
  Colour direction{0, 0, 1};
  float halfSize = 10;
  float radius = 500;
  float startDegrees = 0;
  std::vector<std::string> textures;
};

// Builds the whole text of a sky description. A description left entirely at its defaults still
// yields a complete file with zero keyframes, billboards and fields.
struct Description {
  float speed = 4;
  int start = 0;
  float radius = 1000, heightScale = 1;
  int segments = 64;
  Colour centre{0, 0, 0};
  // Written as the Points line; it is the number of gradient colours each keyframe is expected to
  // carry.
  int np = 3;
  std::vector<Keyframe> keyframes;
  std::vector<Billboard> billboards;
  std::vector<std::string> fields;
  std::string weather = "weather.txt";
  // When zero or more, Text writes this number as the Keyframes count instead of the real size. A
  // file can then claim a count its body does not hold. The default -1 writes the true count.
  int keyframeCountOverride = -1;

  std::string Text() const {
    std::ostringstream o;
    auto c = [&](const char* label, const Colour& v) { o << label << ' ' << v.r << ' ' << v.g << ' ' << v.b << '\n'; };
    o << "Speed " << speed << "\nStart " << start << "\nRadius " << radius << "\nHeight " << heightScale
      << "\nSegments " << segments << '\n';
    c("Centre", centre);
    // The texture and effect paths are fixed placeholders. A test that needs real files replaces
    // these exact strings in the returned text.
    o << "Texture data/textures/none.tga\nEffect data/effects/none.fx\nPoints " << np << "\nKeyframes "
      << (keyframeCountOverride >= 0 ? keyframeCountOverride : static_cast<int>(keyframes.size()))
      << "\nBillboards " << billboards.size() << "\nEffectA a.fx\nEffectB b.fx\nFields " << fields.size()
      << "\nWeather " << weather << '\n';
    for (const Keyframe& k : keyframes) {
      o << "// keyframe\nDuration " << k.duration << "\nAlpha " << k.alpha << "\nAngle " << k.angleDegrees
        << "\nChannel " << k.overcastChannel << '\n';
      for (const Colour& g : k.gradient) c("Gradient", g);
      c("Sun", k.sun), c("Ambient", k.ambient), c("SharedB", k.sharedB), c("SharedA", k.sharedA), c("Fog", k.fog);
      // The billboard frames after Bright carry no count of their own, only four lines per frame;
      // Grey sizes them to the billboard count it is given.
      o << "Spare 1\nSpare 2\nSpare 3\nBright " << k.bright << '\n';
      for (const BillboardFrame& b : k.billboards)
        o << "Angle " << b.angleDegrees << "\nEffect " << b.effect << "\nScale " << b.scale << "\nAdvance "
          << b.advance << '\n';
    }
    for (const Billboard& b : billboards) {
      c("Axis", b.direction);
      o << "Half " << b.halfSize << "\nRadius " << b.radius << "\nStart " << b.startDegrees << "\nTextures "
        << b.textures.size() << '\n';
      for (const std::string& t : b.textures) o << "Texture " << t << '\n';
    }
    // Only the names are written here; the Fields line above already gave their number.
    for (const std::string& f : fields) o << "Field " << f << '\n';
    return o.str();
  }
};

// Keyframes of np grey levels each, with one frame per billboard.
inline Keyframe Grey(float level, int np, int billboards, float duration = 10) {
  // Example: Grey(0, 3, 0, 100) gives three black gradient points, no billboard frames and a
  // duration of 100.
  Keyframe k;
  k.duration = duration;
  for (int i = 0; i < np; ++i) k.gradient.push_back({level, level, level});
  k.billboards.resize(static_cast<size_t>(billboards));
  return k;
}

// Builds the text of one weather entry; the lines between Field and Overcast are fixed filler
// values.
inline std::string WeatherEntryText(float fade, float base, float variance, const std::string& field, int overcast,
                                    float probability) {
  std::ostringstream o;
  o << "Fade " << fade << "\nBase " << base << "\nVariance " << variance << "\nField " << field
    << "\nI5 5\nI6 6\nF7 7.5\nF8 8.5\nI9 9\nF10 10.5\nI11 11\nI12 12\nOvercast " << overcast << "\nProbability "
    << probability << "\nI15 15\n";
  return o.str();
}

inline void WriteClouds(const testsupport::TempFolder& folder, const std::string& name, const std::string& text) {
  folder.Write("Data/Clouds/" + name, text);
  // Clears the path cache after writing, as the sound tests do after changing folder, so later
  // lookups do not reuse what was cached before the file existed.
  win::ClearPathCache();
}

}  // namespace skytest
