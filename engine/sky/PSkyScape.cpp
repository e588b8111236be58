/*
 * Draws a keyframed sky: a dome coloured by a vertical gradient, orbiting billboards with the sun
 * first, and weather that greys colours and swaps cloud fields. Load reads one text file, builds
 * dome and billboards, fills keyframes and the weather list, and sets loaded_, without which
 * Render does nothing. Each frame Render moves current by the per-second rates BeginKeyframe
 * computed toward the next keyframe, recolours and draws the dome, places and draws the
 * billboards, and only then lets SwitchKeyframe and SwitchWeather move on. SkySunPosition links
 * the sun billboard to the dome's glow.
 */
#include "engine/sky/PSkyScape.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/sky/SkyText.h"
#include "platform/win/Random.h"

using namespace gfx;

// Set by Render from the sun billboard's position times 100; RecolourDome reads it before the
// billboards are placed, so the glow follows the previous frame's sun.
D3DXVECTOR3 SkySunPosition(0, 0, 0);

namespace {

// Degrees to radians; kTwoPi is one full turn in radians.
constexpr float kDegrees = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
// The smallest normal float: a colour difference at most this long (squared)
// has no direction.
constexpr float kTinySquare = 1.1754944e-38f;

SkyColour operator-(const SkyColour& a, const SkyColour& b) {
  return {a.r - b.r, a.g - b.g, a.b - b.b};
}
SkyColour operator+(const SkyColour& a, const SkyColour& b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
SkyColour operator*(const SkyColour& a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}

// The difference as a change per `per`: its unit vector times its length
// divided by `per`; no change for a difference without length or a `per` of
// 0 or less.
SkyColour RateOf(const SkyColour& difference, float per) {
  const float square = difference.r * difference.r + difference.g * difference.g + difference.b * difference.b;
  if (!(square > kTinySquare) || !(per > 0.0f)) return {};
  const float length = std::sqrt(square);
  // Equals difference / per: (30,40,0) over 10 gives length 50 and rate (3,4,0).
  return difference * (1.0f / length) * (length / per);
}

float RateOf(float difference, float per) {
  return per > 0.0f ? difference / per : 0.0f;
}

// 0 to 255; a value that is not a number counts as 0.
float Clamp255(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 255.0f ? 255.0f : v;
}

SkyColour Clamp255(const SkyColour& c) {
  return {Clamp255(c.r), Clamp255(c.g), Clamp255(c.b)};
}

// A colour line is read as a vector whose x, y, z become red, green, blue.
SkyColour ReadColour(sky::CPSkyText& text) {
  const D3DXVECTOR3 v = text.LineVector();
  return {v.x, v.y, v.z};
}

}  // namespace

CPSkyScape::CPSkyScape() : volumeCloud(std::make_unique<VolumeCloud>()) {}

CPSkyScape::~CPSkyScape() = default;

void CPSkyScape::Load(const std::string& name) {
  sky::CPSkyText text(name);
  if (text.Loaded()) {
    // The header fields come one per line in exactly this order.
    const float fileSpeed = text.LineFloat();
    const int start = text.LineInt();
    const float radius = text.LineFloat();
    const float heightScale = text.LineFloat();
    const int segments = text.LineInt();
    const D3DXVECTOR3 centre = text.LineVector();
    const std::string textureName = text.LineString();
    const std::string effectName = text.LineString();
    const int points = text.LineInt();
    const int keyframeCount = text.LineInt();
    const int billboardCount = text.Count(text.LineInt(), 5, "billboards");
    const std::string billboardEffectA = text.LineString();
    const std::string billboardEffectB = text.LineString();
    const int fieldCount = text.LineInt();
    const std::string weatherName = text.LineString();

    // Limits the drawing relies on: a gradient of two colours at least,
    // a keyframe, a dome within the buffers.
    const int64_t rings = segments > 0 ? segments / 4 + 1 : 0;
    const int64_t domeVertices = rings * (segments > 0 ? int64_t{segments} + 1 : 0);
    const int64_t domeIndices = segments > 0 ? int64_t{6} * segments * (segments / 4) : 0;
    if (points < 2 || keyframeCount <= 0 || domeVertices > VertexObject::kMaxVertices ||
        domeIndices > VertexObject::kMaxIndices) {
      LogPrint(GetLog(), 0,
               "Sky %s: %d gradient colours, %d keyframes and a dome of %lld vertices and %lld indices; the sky "
               "needs 2 colours, a keyframe and at most %u vertices and %u indices, and is not drawn\n",
               name.c_str(), points, keyframeCount, static_cast<long long>(domeVertices),
               static_cast<long long>(domeIndices), VertexObject::kMaxVertices, VertexObject::kMaxIndices);
    } else {
      speed = fileSpeed;
      BuildDome(radius, segments, centre, heightScale);
      LoadTexture(textureName);
      LoadEffect(effectName);
      gradientPoints = text.Count(points, 1, "gradient colours");
      // Rings per gradient band: 32 segments and 3 colours give 32 / (4·3 − 4) = 4.
      ringsPerBand = std::max(0, domeSegments / (4 * gradientPoints - 4));
      // Duration, alpha, angle and channel, one line per gradient colour, 9 lines of colours,
      // spares and bright, then 4 per billboard: 3 colours and 2 billboards need 24 lines.
      const int linesPerKeyframe = 4 + gradientPoints + 9 + 4 * billboardCount;
      const int count = text.Count(keyframeCount, linesPerKeyframe, "keyframes");
      // A start outside the keyframes read falls back to the first.
      keyframeIndex = start >= 0 && start < count ? start : 0;

      for (int i = 0; i < count; ++i) {
        SkyKeyframe k;
        k.duration = text.LineFloat();
        k.alpha = text.LineFloat();
        k.angle = text.LineFloat() * kDegrees;
        // The file counts channels from 1; Overcast reads 0 or less as red, 1 as green and
        // anything else as blue.
        k.overcastChannel = text.LineInt() - 1;
        k.gradient.resize(static_cast<size_t>(gradientPoints));
        for (SkyColour& c : k.gradient) c = ReadColour(text);
        k.sunColour = ReadColour(text);
        k.ambientColour = ReadColour(text);
        k.sharedColourB = ReadColour(text);
        k.sharedColourA = ReadColour(text);
        k.fogColour = ReadColour(text);
        k.spare1 = text.LineFloat();
        k.spare2 = text.LineFloat();
        k.spare3 = text.LineFloat();
        k.bright = text.LineInt();
        if (k.bright) {
          // Not clamped here: the drawing clamps.
          k.sunColour = k.sunColour * 2.0f;
          k.ambientColour = k.ambientColour * 2.0f;
        }
        // Per billboard: angle in degrees, effect index, scale, and a texture flag that advances
        // on 1.
        for (int j = 0; j < billboardCount; ++j) {
          k.billboardAngles.push_back(text.LineFloat() * kDegrees);
          k.billboardEffects.push_back(text.LineInt());
          k.billboardScales.push_back(text.LineFloat());
          k.billboardAdvance.push_back(text.LineInt());
        }
        keyframes.push_back(std::move(k));
      }

      for (int j = 0; j < billboardCount; ++j) {
        auto billboard = std::make_unique<CloudBillboard>();
        billboard->SetEffectNames(billboardEffectA, billboardEffectB);
        D3DXVECTOR3 d = text.LineVector();
        D3DXVec3Normalize(&d, &d);
        billboard->axis = d;
        const D3DXVECTOR3 up(0, 0, 1);
        D3DXVECTOR3 turnAxis;
        D3DXVec3Cross(&turnAxis, &up, &d);
        // baseOrientation turns +Z onto the normalised axis d, about their cross product by the
        // angle between them.
        D3DXMatrixRotationAxis(&billboard->baseOrientation, &turnAxis, SafeAcos(D3DXVec3Dot(&up, &d)));
        const float halfSize = text.LineFloat();
        billboard->radius = text.LineFloat();
        billboard->startAngle = text.LineFloat() * kDegrees;
        const int textures = text.Count(text.LineInt(), 1, "billboard textures");
        // Texture names follow the billboard's five fixed lines.
        for (int t = 0; t < textures; ++t) billboard->AddTexture(text.LineString());
        billboard->BuildQuad(halfSize);
        billboards.push_back(std::move(billboard));
      }

      const int fields = text.Count(fieldCount, 1, "cloud fields");
      for (int f = 0; f < fields; ++f) {
        const std::string fieldName = text.LineString();
        auto field = std::make_unique<CloudField>();
        field->Load(fieldName);
        // A name listed twice loads twice; the map keeps the later field.
        cloudFields[fieldName] = std::move(field);
      }

      weatherList.Load(weatherName);
      weatherIndex = 0;
      // An empty weather list leaves a default entry in force.
      weather = weatherList.entries.empty() ? WeatherEntry{} : weatherList.entries[0];
      weatherClock = 0.0f;
      weatherFade = 0.0f;
      weatherFadeRising = true;
      activeFields.clear();
      if (CloudField* field = FindField(weather.cloudFieldName)) activeFields.push_back(field);
      weatherDuration = WeatherDuration(weather);
      // Copying the first keyframe gives rates vectors of the right sizes before BeginKeyframe
      // writes into them by index.
      rates = keyframes[0];
      BeginKeyframe();
      loaded_ = true;
    }
  }
  // Runs whether or not the sky loaded.
  LoadAltEffect("data/effects/skyscape_light.fx");
}

void CPSkyScape::BuildDome(float radius, int segments, const D3DXVECTOR3& centre, float heightScale) {
  domeRadius = radius;
  domeSegments = segments;
  domeCentre = centre;
  domeHeightScale = heightScale;
  if (segments <= 0) return;
  const int n = segments;
  const int q = n / 4;
  if (int64_t{q + 1} * (n + 1) > VertexObject::kMaxVertices || int64_t{6} * n * q > VertexObject::kMaxIndices) {
    LogPrint(GetLog(), 0, "Sky dome of %d segments refused: it would not fit the sky's buffers\n", n);
    return;
  }
  // One step is a full turn over n, used round the dome and upward: ring 0 has theta a quarter
  // turn, the horizon at centre.z, and ring n/4 reaches the top when n divides by 4; n = 8 gives 3
  // rings of 9 vertices.
  const float step = (360.0f / static_cast<float>(n)) * kDegrees;
  std::vector<SkyVertex> dome;
  dome.reserve(static_cast<size_t>((q + 1) * (n + 1)));
  for (int r = 0; r <= q; ++r) {
    const float theta = 1.5707964f - static_cast<float>(r) * step;
    for (int k = 0; k <= n; ++k) {
      const float phi = static_cast<float>(k) * step;
      SkyVertex v = {};
      v.x = std::cos(phi) * radius * std::sin(theta) + centre.x;
      v.y = std::sin(phi) * radius * std::sin(theta) + centre.y;
      v.z = std::cos(theta) * heightScale * radius + centre.z;
      // Normals point from the vertex toward the origin, so they face inward.
      D3DXVECTOR3 normal(-v.x, -v.y, -v.z);
      D3DXVec3Normalize(&normal, &normal);
      v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
      v.diffuse = 0x80FFFFFFu;
      // u wraps the texture twice round; the last column repeats the first position with u = 2, so
      // the texture does not jump back across the seam.
      v.u = 2.0f * static_cast<float>(k) / static_cast<float>(n);
      v.v = 1.5f * static_cast<float>(r) / static_cast<float>(q + 1);
      dome.push_back(v);
    }
  }
  std::vector<uint16_t> list;
  list.reserve(static_cast<size_t>(6 * n * q));
  for (int r = 0; r < q; ++r)
    for (int k = 0; k < n; ++k) {
      const int a = (n + 1) * r + k;
      // Two triangles per cell between ring r and r + 1: a, the vertex above it, the one above and
      // right, then a + 1; n = 8, q = 2 gives 96 indices.
      for (int index : {a, a + n + 1, a + n + 2, a, a + n + 2, a + 1}) list.push_back(static_cast<uint16_t>(index));
    }
  SetGeometry(dome, list, false);
}

void CPSkyScape::BeginKeyframe() {
  const int n = static_cast<int>(keyframes.size());
  if (n == 0) return;
  const int i = keyframeIndex;
  // After the last keyframe the next is the first, so the day loops.
  const int next = i + 1 <= n - 1 ? i + 1 : 0;
  const SkyKeyframe& from = keyframes[static_cast<size_t>(i)];
  const SkyKeyframe& to = keyframes[static_cast<size_t>(next)];
  current = from;
  // Both restart from the keyframe's values, which current then leaves by rates each frame.
  overcastState = from;
  // A keyframe of no duration holds its values until the switch.
  const float d = from.duration;
  for (size_t g = 0; g < rates.gradient.size() && g < from.gradient.size(); ++g)
    rates.gradient[g] = RateOf(to.gradient[g] - from.gradient[g], d);
  rates.alpha = RateOf(to.alpha - from.alpha, d);
  rates.angle = RateOf(to.angle - from.angle, d);
  rates.spare1 = RateOf(to.spare1 - from.spare1, d);
  rates.spare2 = RateOf(to.spare2 - from.spare2, d);
  rates.spare3 = RateOf(to.spare3 - from.spare3, d);
  for (size_t j = 0; j < billboards.size(); ++j) {
    rates.billboardScales[j] = RateOf(to.billboardScales[j] - from.billboardScales[j], d);
    // Across the wrap the billboards go on turning the same way.
    const float fromAngle = i == n - 1 ? from.billboardAngles[j] - kTwoPi : from.billboardAngles[j];
    // From 350° in the last keyframe to 10° in the first, the rate covers +20°, not −340°.
    rates.billboardAngles[j] = RateOf(to.billboardAngles[j] - fromAngle, d);
    billboards[j]->SetEffectIndex(from.billboardEffects[j]);
    // Effect and texture change once, when the keyframe begins.
    if (from.billboardAdvance[j] == 1) billboards[j]->NextTexture();
  }
  rates.sunColour = RateOf(to.sunColour - from.sunColour, d);
  rates.ambientColour = RateOf(to.ambientColour - from.ambientColour, d);
  rates.sharedColourB = RateOf(to.sharedColourB - from.sharedColourB, d);
  rates.sharedColourA = RateOf(to.sharedColourA - from.sharedColourA, d);
  rates.fogColour = RateOf(to.fogColour - from.fogColour, d);
}

SkyColour CPSkyScape::Overcast(const SkyColour& c, int channel) {
  const float x = channel <= 0 ? c.r : channel == 1 ? c.g : c.b;
  // Red channel 100 gives (80, 80, 100): grey with the chosen value kept in blue.
  const float grey = x > 20.0f ? x - 20.0f : 0.0f;
  return {grey, grey, x};
}

float CPSkyScape::FadeShare() const {
  const float t = weather.fadeTime;
  // No fade time means full overcast at once; otherwise the share is weatherFade / fadeTime, kept
  // between 0 and 1 since weatherFade starts at 0 and Advance clamps it to fadeTime.
  if (!(t > 0.0f)) return 1.0f;
  return weatherFade * (1.0f / t);
}

SkyColour CPSkyScape::Blend(const SkyColour& c, const SkyColour& o) const {
  if (!weather.overcast) return c;
  // Without overcast, overcastState is not read, which is why Advance may leave it unchanged.
  return c + (o - c) * FadeShare();
}

void CPSkyScape::Advance(float dayStep) {
  // The fade climbs while the weather settles in and falls once SwitchWeather finds the end within
  // fadeTime.
  if (weatherFadeRising) {
    weatherFade += dayStep;
    if (weatherFade > weather.fadeTime) weatherFade = weather.fadeTime;
  } else {
    weatherFade -= dayStep;
    if (weatherFade < 0.0f) weatherFade = 0.0f;
  }
  const bool overcast = weather.overcast != 0;
  const int channel = current.overcastChannel;
  // The gradient is not clamped here; RecolourDome clamps each ring.
  for (size_t g = 0; g < current.gradient.size() && g < rates.gradient.size(); ++g) {
    current.gradient[g] = current.gradient[g] + rates.gradient[g] * dayStep;
    if (overcast) overcastState.gradient[g] = Overcast(current.gradient[g], channel);
  }
  // Pointers to members let one loop step and clamp the five light colours alike.
  SkyColour SkyKeyframe::*const colours[] = {&SkyKeyframe::sunColour, &SkyKeyframe::ambientColour,
                                             &SkyKeyframe::sharedColourB, &SkyKeyframe::sharedColourA,
                                             &SkyKeyframe::fogColour};
  for (SkyColour SkyKeyframe::*colour : colours) {
    current.*colour = Clamp255(current.*colour + rates.*colour * dayStep);
    if (overcast) overcastState.*colour = Overcast(current.*colour, channel);
  }
  current.alpha = Clamp255(current.alpha + rates.alpha * dayStep);
  // Angle and spares run unclamped.
  current.angle += rates.angle * dayStep;
  current.spare1 += rates.spare1 * dayStep;
  current.spare2 += rates.spare2 * dayStep;
  current.spare3 += rates.spare3 * dayStep;
  for (size_t j = 0; j < current.billboardAngles.size() && j < rates.billboardAngles.size(); ++j) {
    current.billboardAngles[j] += rates.billboardAngles[j] * dayStep;
    current.billboardScales[j] += rates.billboardScales[j] * dayStep;
  }
}

void CPSkyScape::RecolourDome() {
  const size_t np = current.gradient.size();
  if (np < 2 || domeSegments <= 0 || sourceVertices.empty()) return;
  std::vector<SkyColour> p(np);
  for (size_t g = 0; g < np; ++g) p[g] = Blend(current.gradient[g], overcastState.gradient[g]);
  std::vector<SkyColour> step(np - 1);
  // Each band's per-ring step from one gradient colour to the next.
  for (size_t g = 0; g + 1 < np; ++g) step[g] = RateOf(p[g + 1] - p[g], static_cast<float>(ringsPerBand));

  D3DXVECTOR3 sun;
  D3DXVec3Normalize(&sun, &SkySunPosition);
  const uint32_t alpha = static_cast<uint32_t>(Clamp255(current.alpha));
  const size_t perRing = static_cast<size_t>(domeSegments) + 1;
  const size_t ringCount = sourceVertices.size() / perRing;
  size_t ring = 0;
  for (size_t g = 0; g + 1 < np; ++g) {
    // The last band takes one ring more: 3 colours at 4 rings per band fill 4 + 5 = 9 rings, the
    // whole 32-segment dome.
    const size_t bandRings = static_cast<size_t>(ringsPerBand) + (g + 2 == np ? 1 : 0);
    SkyColour c = p[g];
    for (size_t r = 0; r < bandRings && ring < ringCount; ++r, ++ring) {
      // The step is added before a ring is painted, so a band's first ring is already one step
      // past its colour.
      c = Clamp255(c + step[g]);
      for (size_t k = 0; k < perRing; ++k) {
        SkyVertex& v = sourceVertices[ring * perRing + k];
        // With inward normals, vertices on the sun's side get a positive facing and up to 56 added
        // to each channel.
        const float facing = -(v.nx * sun.x + v.ny * sun.y + v.nz * sun.z);
        const float glow = std::min(56.0f * std::max(0.0f, facing), 255.0f);
        const uint32_t red = static_cast<uint32_t>(std::min(c.r + glow, 255.0f));
        const uint32_t green = static_cast<uint32_t>(std::min(c.g + glow, 255.0f));
        const uint32_t blue = static_cast<uint32_t>(std::min(c.b + glow, 255.0f));
        // Packed as alpha, red, green, blue bytes.
        v.diffuse = alpha << 24 | red << 16 | green << 8 | blue;
      }
    }
  }
}

void CPSkyScape::Render(float frameTime) {
  // A sky that did not load draws nothing.
  if (!loaded_) return;
  // The day runs on the frame time in seconds, so keyframes, fades and the
  // day cycle move.
  const float dayStep = frameTime;
  // Only weather time is scaled by the file's speed.
  const float weatherStep = frameTime * speed;

  Advance(dayStep);
  const SkyColour fog = Blend(current.fogColour, overcastState.fogColour);
  SetSkyFogColour(fog.r, fog.g, fog.b);

  RecolourDome();
  // The dome is drawn unturned: the keyframe angle does not move it.
  vertices = sourceVertices;
  const SkyColour ambient = Blend(current.ambientColour, overcastState.ambientColour);
  SetSkyAmbient(ambient.r, ambient.g, ambient.b);
  useAltEffect = false;
  SetGeometry(sourceVertices, indices, false);
  Draw();

  const bool overcast = weather.overcast != 0;
  const float share = FadeShare();
  for (size_t j = 0; j < billboards.size(); ++j) {
    CloudBillboard& billboard = *billboards[j];
    billboard.currentAngle = j < current.billboardAngles.size() ? current.billboardAngles[j] : 0.0f;
    billboard.scale = j < current.billboardScales.size() ? current.billboardScales[j] : 0.0f;
    if (overcast) {
      // The sun never fades below 55; the clouds fade out.
      const float fade = j == 0 ? 200.0f : 255.0f;
      // At share 0.5 the sun gets 255 − 100 = 155 and a cloud 255 − 127.5, cut to 127.
      billboard.SetAlpha(static_cast<int32_t>(255.0f - fade * share));
    }
    if (j == 0) {
      // Read before this billboard's Render, so the sun position and light use the previous
      // frame's placement.
      SkySunPosition = billboard.position * 100.0f;
      const SkyColour sun = Blend(current.sunColour, overcastState.sunColour);
      // 1/255, turning 0–255 channels into 0–1.
      constexpr float kScale = 0.003921569f;
      const float colour[4] = {sun.r * kScale, sun.g * kScale, sun.b * kScale, 1.0f};
      SetSunLight(-billboard.position, colour);
    }
    billboard.Render(0.0f);
  }
  ClearSkyDepth();
  // Switching after drawing means a new keyframe or weather shows from the next frame.
  SwitchKeyframe(dayStep);
  SwitchWeather(weatherStep);
}

void CPSkyScape::SwitchKeyframe(float dayStep) {
  if (keyframes.empty()) return;
  keyframeClock += dayStep;
  const float duration = keyframes[static_cast<size_t>(keyframeIndex)].duration;
  // A keyframe of no duration gives way at the next frame.
  if (!(keyframeClock > duration) && duration > 0.0f) return;
  keyframeClock = 0.0f;
  ++keyframeIndex;
  // Past the last keyframe the index wraps to 0.
  if (keyframeIndex > static_cast<int32_t>(keyframes.size()) - 1) keyframeIndex = 0;
  BeginKeyframe();
}

float CPSkyScape::WeatherDuration(const WeatherEntry& entry) {
  const float d = entry.baseDuration;
  const float m = d * entry.durationVariance;
  const int r = win::rand();
  const float spread = m * 20.0f;
  // Without a spread of a tenth of a second at least, the entry holds for
  // its shortest duration.
  if (!(spread >= 1.0f)) return d - m;
  constexpr float kWidest = 1.0e9f;
  // Capped so the cast to int stays in range.
  const int w = static_cast<int>(std::min(spread, kWidest));
  // Base 100 and variance 0.1 give m = 10 and w = 200, so for a non-negative draw the duration is
  // 90 to 109.9 in tenths.
  return d - m + 0.1f * static_cast<float>(r % w);
}

void CPSkyScape::SwitchWeather(float weatherStep) {
  weatherClock += weatherStep;
  if (!(weatherClock > weatherDuration)) {
    // Once the end is within fadeTime, the fade turns downward.
    if (weatherDuration - weatherClock <= weather.fadeTime) weatherFadeRising = false;
    return;
  }
  const std::vector<WeatherEntry>& entries = weatherList.entries;
  const int n = static_cast<int>(entries.size());
  int chosen = -1;
  if (n >= 2) {
    // Bounded, so that a list where no other entry is ever accepted cannot
    // hang the frame.
    constexpr int kMaxDraws = 1000;
    for (int draw = 0; draw < kMaxDraws && chosen < 0; ++draw) {
      const int k = win::rand() % n;
      if (k == weatherIndex) continue;
      // p runs 0 to 0.99 in hundredths, so a different entry is accepted when p does not exceed
      // its probability.
      const float p = static_cast<float>(win::rand() % 100) * 0.01f;
      if (p > entries[static_cast<size_t>(k)].probability) continue;
      chosen = k;
    }
    if (chosen < 0) LogPrint(GetLog(), 0, "Sky weather: no other weather entry was accepted; the weather stays\n");
  }
  // Fewer than two entries, or every draw refused, keeps the weather.
  if (chosen < 0) {
    // The entry in force holds for another duration.
    weatherClock = 0.0f;
    weatherFadeRising = true;
    weatherDuration = WeatherDuration(weather);
    return;
  }
  weatherIndex = chosen;
  weather = entries[static_cast<size_t>(chosen)];
  SwitchCloudField();
  weatherClock = 0.0f;
  weatherDuration = WeatherDuration(weather);
}

CloudField* CPSkyScape::FindField(const std::string& name) const {
  const auto found = cloudFields.find(name);
  return found == cloudFields.end() ? nullptr : found->second.get();
}

void CPSkyScape::SwitchCloudField() {
  // The fade restarts from 0 even when the field does not change.
  weatherFade = 0.0f;
  weatherFadeRising = true;
  // With two fields listed, the second is the one shown last, since a switch appends the new field
  // after the old.
  CloudField* previous = activeFields.size() >= 2 ? activeFields[1] : activeFields.empty() ? nullptr : activeFields[0];
  CloudField* next = FindField(weather.cloudFieldName);
  // An unknown field changes nothing: the shown field stays.
  if (!next) return;
  if (next == previous) {
    // Switching to the field already shown just drops the one fading out.
    activeFields.assign(1, previous);
    return;
  }
  if (previous) {
    previous->shown = false;
    previous->hidden = true;
    for (auto& entry : previous->entries) {
      CloudSet& set = *entry.first;
      set.hiding = true;
      set.showing = false;
      set.changed = true;
      set.changedAgain = true;
    }
  }
  activeFields.clear();
  // The old field stays listed first while its sets hide, the new one after it.
  if (previous) activeFields.push_back(previous);
  // World positions are rebuilt from each set's offset and the field origin before the field is
  // shown.
  for (CloudSet* set : next->sets) set->worldPosition = set->position + next->origin;
  next->Show(true, true);
  activeFields.push_back(next);
}
