// The configuration registry and the settings file "config.cfg".
//
// Each setting is a plain program-wide variable (namespace cfg below), read
// directly by whoever uses it; its initial value is the default. The
// registry binds every key of the running program's key set to its variable
// through a value binding (CPDator) and applies the lines of the settings
// file to them. Both programs write the same eleven-line block back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/config/PDator.h"
#include "engine/core/PSmartPtr.h"
#include "platform/win/WinTypes.h"

// The settings of both programs, named after their keys. The game registers
// the first twelve keys' set (with splines), the launcher its thirty.
namespace cfg {
// Shared by both programs.
extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t screenBPP;
extern int32_t fullScreen;
extern int32_t statistic;
extern int32_t bboxes;
extern int32_t channels;
extern int32_t frequency;
extern int32_t bitrate;
extern float soundVolume;
extern float musicVolume;
// The game's own.
extern int32_t splines;
// The launcher's own.
extern int32_t static_;  // the key "static"
extern int32_t rolling;
extern int32_t texlod;
extern int32_t quadlevels;
extern float mouse;
extern float brightness;
extern int32_t difficulty;
extern int32_t distance;
extern float friction;
extern float restitution;
extern int32_t shadows;
extern int32_t bloom;
extern int32_t lensflare;
extern int32_t dust;
extern int32_t wheel;
extern int32_t psystems;
extern int32_t weather;
extern int32_t blur;
extern int32_t contrast;

// One setting: its key, its variable (an integer or a float) and its default.
struct SPSetting {
  const char* key;
  int32_t* intValue;
  float* floatValue;
  double defaultValue;
};

// Every setting of both programs and its default: the one place a default
// is written. The variables start with them and ResetToDefaults puts them
// back.
inline constexpr SPSetting kSettings[] = {
    {"screenWidth", &screenWidth, nullptr, 640},
    {"screenHeight", &screenHeight, nullptr, 480},
    {"screenBPP", &screenBPP, nullptr, 16},
    {"fullScreen", &fullScreen, nullptr, 0},
    {"statistic", &statistic, nullptr, 0},
    {"bboxes", &bboxes, nullptr, 0},
    {"channels", &channels, nullptr, 2},
    {"frequency", &frequency, nullptr, 22050},
    {"bitrate", &bitrate, nullptr, 8},
    {"soundVolume", nullptr, &soundVolume, 0.5},
    {"musicVolume", nullptr, &musicVolume, 0.5},
    {"splines", &splines, nullptr, 0},
    {"static", &static_, nullptr, 0},
    {"rolling", &rolling, nullptr, 0},
    {"texlod", &texlod, nullptr, -1},
    {"quadlevels", &quadlevels, nullptr, 0},
    {"mouse", nullptr, &mouse, 0.0},
    {"brightness", nullptr, &brightness, 0.5},
    {"difficulty", &difficulty, nullptr, 0},
    {"distance", &distance, nullptr, 200},
    {"friction", nullptr, &friction, 0.2},
    {"restitution", nullptr, &restitution, 0.0},
    {"shadows", &shadows, nullptr, 1},
    {"bloom", &bloom, nullptr, 1},
    {"lensflare", &lensflare, nullptr, 1},
    {"dust", &dust, nullptr, 1},
    {"wheel", &wheel, nullptr, 1},
    {"psystems", &psystems, nullptr, 25},
    {"weather", &weather, nullptr, 1},
    {"blur", &blur, nullptr, 1},
    {"contrast", &contrast, nullptr, 1},
};

// The default of the setting with this key, from the table (0 for a key
// it does not hold).
constexpr double DefaultOf(std::string_view key) {
  for (const SPSetting& setting : kSettings)
    if (key == setting.key) return setting.defaultValue;
  return 0;
}

// The setting of a key, or null.
const SPSetting* FindSetting(std::string_view key);

// Every variable back to its default.
void ResetToDefaults();
}  // namespace cfg

class CPConfig;
extern CPConfig* g_pConfig;

class CPConfig {
 public:
  // Stores the global and registers the running program's key set.
  CPConfig();
  // ReleaseBindings, then drops every binding and clears the global.
  virtual ~CPConfig();
  CPConfig(const CPConfig&) = delete;
  CPConfig& operator=(const CPConfig&) = delete;

  // map[key] := binding; a binding already there is released.
  void Register(const std::string& key, const CPSmartPtr<CPDator>& binding);

  // Applies every line of the file; a file that does not open changes
  // nothing. Lines: "key = value", "+key" (1), "-key" (0), "key" (0);
  // keys are case-sensitive, unknown keys are ignored, later lines win.
  void Load(const std::string& fileName);
  // One line of the settings file, without its line feed.
  void ApplyLine(std::string line);

  // Drops the registry's extra reference to each key's binding; the map
  // keeps its own.
  void ReleaseBindings();

  // The binding of a key, or null.
  CPDator* Find(const std::string& key) const;
  size_t GetCount() const { return bindings_.size(); }

 private:
  std::unordered_map<std::string, CPSmartPtr<CPDator>> bindings_;
  std::vector<CPSmartPtr<CPDator>> keyHolders_;
};

// One line of the settings file split as the loader reads it: `sign` is +1
// or -1 for a leading "+" or "-", else 0; key and value are trimmed; a line
// without "=" has the value "1" after "+" and "0" otherwise. A zero byte ends
// the line. False for a line with nothing in it.
bool SplitConfigLine(std::string line, int* sign, std::string* key, std::string* value);

// The eleven values both programs write back to "config.cfg".
struct SPConfigBlock {
  int32_t screenWidth = static_cast<int32_t>(cfg::DefaultOf("screenWidth"));
  int32_t screenHeight = static_cast<int32_t>(cfg::DefaultOf("screenHeight"));
  int32_t screenBPP = static_cast<int32_t>(cfg::DefaultOf("screenBPP"));
  int32_t fullScreen = static_cast<int32_t>(cfg::DefaultOf("fullScreen"));
  int32_t statistic = static_cast<int32_t>(cfg::DefaultOf("statistic"));
  int32_t bboxes = static_cast<int32_t>(cfg::DefaultOf("bboxes"));
  int32_t channels = static_cast<int32_t>(cfg::DefaultOf("channels"));
  int32_t frequency = static_cast<int32_t>(cfg::DefaultOf("frequency"));
  int32_t bitrate = static_cast<int32_t>(cfg::DefaultOf("bitrate"));
  float soundVolume = static_cast<float>(cfg::DefaultOf("soundVolume"));
  float musicVolume = static_cast<float>(cfg::DefaultOf("musicVolume"));
};

// The block from the current settings variables.
SPConfigBlock GetConfigBlock();
// The exact text of the block: "screenWidth = 800\n" ... "bboxes = 0\n\n"
// ... "musicVolume = 0.50\n".
std::string FormatConfigBlock(const SPConfigBlock& block);
// Replaces the file with the block, whole or not at all (the old file stays
// when the write fails). E_FAIL, with a log line, when it cannot be written.
HRESULT WriteConfigBlock(const SPConfigBlock& block, const std::string& fileName = "config.cfg");
// What the game's kernel calls when its loop ends: the current settings to
// "config.cfg".
HRESULT SaveConfigFile(const std::string& fileName = "config.cfg");
