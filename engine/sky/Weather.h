// The weather file: the entries among which the sky's weather sequence
// chooses, each naming the cloud field it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WeatherEntry {
  float fadeTime = 0.0f;
  float baseDuration = 0.0f;
  float durationVariance = 0.0f;
  std::string cloudFieldName;
  int32_t int5 = 0;
  int32_t int6 = 0;
  float float7 = 0.0f;
  float float8 = 0.0f;
  int32_t int9 = 0;
  float float10 = 0.0f;
  int32_t int11 = 0;
  int32_t int12 = 0;
  int32_t overcast = 0;
  float probability = 0.0f;
  int32_t int15 = 0;
};

class WeatherList {
 public:
  WeatherList() = default;
  virtual ~WeatherList() = default;

  // Appends the entries of "Data\Clouds\" + name (15 value lines each after
  // the count line); a missing file appends nothing.
  void Load(const std::string& name);

  std::vector<WeatherEntry> entries;
};
