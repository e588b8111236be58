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
extern int32_t screenWidth;   // 640
extern int32_t screenHeight;  // 480
extern int32_t screenBPP;     // 16
extern int32_t fullScreen;    // 0
extern int32_t statistic;     // 0
extern int32_t bboxes;        // 0
extern int32_t channels;      // 2
extern int32_t frequency;     // 22050
extern int32_t bitrate;       // 8
extern float soundVolume;     // 0.5
extern float musicVolume;     // 0.5
// The game's own.
extern int32_t splines;  // 0
// The launcher's own.
extern int32_t static_;     // 0, the key "static"
extern int32_t rolling;     // 0
extern int32_t texlod;      // -1
extern int32_t quadlevels;  // 0
extern float mouse;         // 0.0
extern float brightness;    // 0.5
extern int32_t difficulty;  // 0
extern int32_t distance;    // 200
extern float friction;      // 0.2
extern float restitution;   // 0.0
extern int32_t shadows;     // 1
extern int32_t bloom;       // 1
extern int32_t lensflare;   // 1
extern int32_t dust;        // 1
extern int32_t wheel;       // 1
extern int32_t psystems;    // 25
extern int32_t weather;     // 1
extern int32_t blur;        // 1
extern int32_t contrast;    // 1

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
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  int32_t screenBPP = 16;
  int32_t fullScreen = 0;
  int32_t statistic = 0;
  int32_t bboxes = 0;
  int32_t channels = 2;
  int32_t frequency = 22050;
  int32_t bitrate = 8;
  float soundVolume = 0.5f;
  float musicVolume = 0.5f;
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
