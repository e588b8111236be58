// The sky of a racing track: a dome whose vertices carry a vertical colour
// gradient and a sun glow, cloud billboards on circles around the world
// origin (the first is the sun), a cyclic list of keyframes for the times of
// day, and a random weather sequence that switches cloud fields and may turn
// the sky overcast. +z is up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sky/CloudBillboard.h"
#include "engine/sky/CloudSet.h"
#include "engine/sky/VertexObject.h"
#include "engine/sky/Weather.h"

struct SkyColour {
  float r = 0, g = 0, b = 0;
};

struct SkyKeyframe {
  std::vector<SkyColour> gradient;
  float duration = 0.0f;
  float angle = 0.0f;
  float alpha = 0.0f;
  std::vector<float> billboardAngles;
  std::vector<float> billboardScales;
  std::vector<int32_t> billboardEffects;
  std::vector<int32_t> billboardAdvance;
  SkyColour ambientColour;
  SkyColour sunColour;
  SkyColour sharedColourA;
  SkyColour sharedColourB;
  SkyColour fogColour;
  float spare1 = 0.0f;
  float spare2 = 0.0f;
  float spare3 = 0.0f;
  int32_t bright = 0;
  int32_t overcastChannel = 0;
};

// The sun billboard's position x 100, written by the sky once per frame (a
// frame behind the billboard); above the horizon while z > 0.
extern gfx::D3DXVECTOR3 SkySunPosition;

class CPSkyScape : public VertexObject {
 public:
  // An empty sky; creates the volume cloud.
  CPSkyScape();
  ~CPSkyScape() override;

  // Reads "Data\Clouds\" + name and builds the sky. A description that
  // cannot be read, or that breaks the sky's limits (fewer than two gradient
  // colours, no keyframe, a dome beyond the buffers), leaves a sky that
  // draws nothing. The alternative effect is loaded in every case.
  void Load(const std::string& name);
  // Stores the dome values and builds the dome geometry (N + 1 vertices on
  // each of N / 4 + 1 rings); nothing for N <= 0 or a dome beyond the
  // buffers.
  void BuildDome(float radius, int segments, const gfx::D3DXVECTOR3& centre, float heightScale);
  // One frame: advances the day and the weather by the frame time in
  // seconds, hands colours and sun light to the renderer, draws the dome and
  // the billboards and clears the depth buffer behind them.
  virtual void Render(float frameTime);

  // The day cycle and the weather (each a step of Render).
  void BeginKeyframe();
  void SwitchCloudField();
  // A random duration of d - m to d + m in steps of 0.1, m = d x v.
  static float WeatherDuration(const WeatherEntry& entry);
  // The overcast version of a colour, from its channel `channel`.
  static SkyColour Overcast(const SkyColour& c, int channel);
  // c moved towards o by the weather fade while overcast; c otherwise.
  SkyColour Blend(const SkyColour& c, const SkyColour& o) const;
  void Advance(float dayStep);
  void RecolourDome();
  void SwitchKeyframe(float dayStep);
  void SwitchWeather(float weatherStep);

  // True once a description within the sky's limits has been read.
  bool IsLoaded() const { return loaded_; }
  // A loaded sky with billboards has a sun (billboard 0), whose light each
  // Render adds to the renderer's list and applies with the list.
  bool HasSun() const { return loaded_ && !billboards.empty(); }

  float domeRadius = 0.0f;
  int32_t domeSegments = 0;
  float domeHeightScale = 0.0f;
  gfx::D3DXVECTOR3 domeCentre;
  std::vector<SkyKeyframe> keyframes;
  int32_t gradientPoints = 0;
  int32_t ringsPerBand = 0;
  SkyKeyframe rates;
  SkyKeyframe current;
  SkyKeyframe overcastState;
  int32_t keyframeIndex = 0;
  float keyframeClock = 0.0f;
  float speed = 4.0f;
  std::vector<std::unique_ptr<CloudBillboard>> billboards;
  std::map<std::string, std::unique_ptr<CloudField>> cloudFields;
  WeatherList weatherList;
  WeatherEntry weather;
  float weatherClock = 0.0f;
  float weatherDuration = 0.0f;
  int32_t weatherIndex = 0;
  float weatherFade = 0.0f;
  bool weatherFadeRising = true;
  gfx::D3DXVECTOR3 windDirection{1, 1, 0};
  float windSpeed = 5.0f;
  std::vector<CloudField*> activeFields;
  std::unique_ptr<VolumeCloud> volumeCloud;

 private:
  // The fade as a share of the entry's fade time, 0 to 1 (a fade time of 0
  // or less counts as a full fade).
  float FadeShare() const;
  CloudField* FindField(const std::string& name) const;

  bool loaded_ = false;
};
