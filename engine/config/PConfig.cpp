/*
 * Defines every settings variable with its table default, and the registry that binds the running
 * program's keys to those variables and applies settings-file lines to them. The constructor picks
 * the game or launcher key list, looks each key up in cfg::kSettings and wraps its variable in an
 * integer or float binding, which both the map and keyHolders_ hold. Load cuts the file into lines
 * and hands each to ApplyLine, which splits it with SplitConfigLine, finds the binding and sets,
 * adds or subtracts each semicolon-separated piece. Saving runs the other way: GetConfigBlock
 * copies eleven variables, FormatConfigBlock prints them and WriteConfigBlock replaces the file
 * with the text.
 */
#include "engine/config/PConfig.h"

#include <cstdio>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"
#include "platform/win/Files.h"

namespace cfg {
// constinit makes DefaultOf run at compile time, so each variable holds its default before any
// dynamic initialization; a key missing from kSettings would quietly start at 0.
constinit int32_t screenWidth = static_cast<int32_t>(DefaultOf("screenWidth"));
constinit int32_t screenHeight = static_cast<int32_t>(DefaultOf("screenHeight"));
constinit int32_t screenBPP = static_cast<int32_t>(DefaultOf("screenBPP"));
constinit int32_t fullScreen = static_cast<int32_t>(DefaultOf("fullScreen"));
constinit int32_t statistic = static_cast<int32_t>(DefaultOf("statistic"));
constinit int32_t bboxes = static_cast<int32_t>(DefaultOf("bboxes"));
constinit int32_t channels = static_cast<int32_t>(DefaultOf("channels"));
constinit int32_t frequency = static_cast<int32_t>(DefaultOf("frequency"));
constinit int32_t bitrate = static_cast<int32_t>(DefaultOf("bitrate"));
constinit float soundVolume = static_cast<float>(DefaultOf("soundVolume"));
constinit float musicVolume = static_cast<float>(DefaultOf("musicVolume"));
constinit int32_t splines = static_cast<int32_t>(DefaultOf("splines"));
constinit int32_t static_ = static_cast<int32_t>(DefaultOf("static"));
constinit int32_t rolling = static_cast<int32_t>(DefaultOf("rolling"));
constinit int32_t texlod = static_cast<int32_t>(DefaultOf("texlod"));
constinit int32_t quadlevels = static_cast<int32_t>(DefaultOf("quadlevels"));
constinit float mouse = static_cast<float>(DefaultOf("mouse"));
constinit float brightness = static_cast<float>(DefaultOf("brightness"));
constinit int32_t difficulty = static_cast<int32_t>(DefaultOf("difficulty"));
constinit int32_t distance = static_cast<int32_t>(DefaultOf("distance"));
constinit float friction = static_cast<float>(DefaultOf("friction"));
constinit float restitution = static_cast<float>(DefaultOf("restitution"));
constinit int32_t shadows = static_cast<int32_t>(DefaultOf("shadows"));
constinit int32_t bloom = static_cast<int32_t>(DefaultOf("bloom"));
constinit int32_t lensflare = static_cast<int32_t>(DefaultOf("lensflare"));
constinit int32_t dust = static_cast<int32_t>(DefaultOf("dust"));
constinit int32_t wheel = static_cast<int32_t>(DefaultOf("wheel"));
constinit int32_t psystems = static_cast<int32_t>(DefaultOf("psystems"));
constinit int32_t weather = static_cast<int32_t>(DefaultOf("weather"));
constinit int32_t blur = static_cast<int32_t>(DefaultOf("blur"));
constinit int32_t contrast = static_cast<int32_t>(DefaultOf("contrast"));

// A linear scan of the table comparing by content, so keys are case-sensitive; null for an unknown
// key.
const SPSetting* FindSetting(std::string_view key) {
  for (const SPSetting& setting : kSettings)
    if (key == setting.key) return &setting;
  return nullptr;
}

// Each entry writes through whichever pointer it has, casting the double default to that type,
// e.g. 22050 to int32_t or 0.5 to float.
void ResetToDefaults() {
  for (const SPSetting& setting : kSettings) {
    if (setting.intValue) *setting.intValue = static_cast<int32_t>(setting.defaultValue);
    if (setting.floatValue) *setting.floatValue = static_cast<float>(setting.defaultValue);
  }
}
}  // namespace cfg

// Set by the constructor of the newest CPConfig; only that same object's destructor clears it.
CPConfig* g_pConfig = nullptr;

namespace {

// Registration order of each program.
constexpr const char* kGameKeys[] = {"screenWidth", "screenHeight", "screenBPP",   "fullScreen",
                                     "statistic",   "splines",      "bboxes",      "channels",
                                     "frequency",   "bitrate",      "soundVolume", "musicVolume"};

// Holds no "splines", so in the launcher a "splines" line finds no binding and is ignored; the
// game list likewise lacks the launcher's own keys.
constexpr const char* kLauncherKeys[] = {
    "screenWidth", "screenHeight", "screenBPP",   "fullScreen",  "statistic", "static",   "rolling",
    "texlod",      "quadlevels",   "bboxes",      "channels",    "frequency", "bitrate",  "soundVolume",
    "musicVolume", "mouse",        "brightness",  "difficulty",  "distance",  "friction", "restitution",
    "shadows",     "bloom",        "lensflare",   "dust",        "wheel",     "psystems", "weather",
    "blur",        "contrast"};

// Longest line the settings file is read in; longer lines are passed over.
constexpr size_t kMaxLine = 1023;

}  // namespace

// The global is set before the keys are registered.
CPConfig::CPConfig() : bindings_(100) {
  g_pConfig = this;
  auto registerKeys = [this](const auto& keys) {
    for (const char* key : keys) {
      const cfg::SPSetting* setting = cfg::FindSetting(key);
      CPSmartPtr<CPDator> binding;
      // Every key of both lists is in kSettings, so the setting found here is never null.
      if (setting->intValue) {
        binding = new CPIntDator(setting->intValue);
      } else {
        binding = new CPFloatDator(setting->floatValue);
      }
      // A second reference beside the map's, which ReleaseBindings drops.
      keyHolders_.push_back(binding);
      Register(key, binding);
    }
  };
  if (IsLauncher()) {
    registerKeys(kLauncherKeys);
  } else {
    registerKeys(kGameKeys);
  }
}

// The extra references go first, then the map's; the global is cleared only if it still points
// here, so a newer instance keeps it.
CPConfig::~CPConfig() {
  ReleaseBindings();
  bindings_.clear();
  if (g_pConfig == this) g_pConfig = nullptr;
}

// operator[] inserts or replaces; a replaced smart pointer gives up its reference.
void CPConfig::Register(const std::string& key, const CPSmartPtr<CPDator>& binding) {
  bindings_[key] = binding;
}

void CPConfig::ReleaseBindings() {
  for (auto& holder : keyHolders_) holder = nullptr;
  keyHolders_.clear();
}

CPDator* CPConfig::Find(const std::string& key) const {
  auto it = bindings_.find(key);
  return it == bindings_.end() ? nullptr : it->second.Get();
}

// Reads with fgetc so that an overlong line is dropped whole instead of being split: in a
// 1500-character line the 1024th character sets tooLong, the rest up to the line feed is skipped,
// and one log line is written. A last line without a line feed is still applied at EOF.
void CPConfig::Load(const std::string& fileName) {
  FILE* f = win::OpenFile(fileName, "r");
  if (!f) return;
  std::string line;
  bool tooLong = false;
  int c;
  do {
    c = std::fgetc(f);
    if (c == EOF || c == '\n') {
      if (tooLong) {
        LogPrint(GetLog(), 0, "%s: a line longer than %zu characters is ignored\n", fileName.c_str(),
                 kMaxLine);
      } else {
        ApplyLine(line);
      }
      line.clear();
      tooLong = false;
    } else if (!tooLong) {
      if (line.size() < kMaxLine) {
        line.push_back(static_cast<char>(c));
      } else {
        tooLong = true;
        line.clear();
      }
    }
  } while (c != EOF);
  std::fclose(f);
}

bool SplitConfigLine(std::string line, int* sign, std::string* key, std::string* value) {
  // A zero byte ends the line, as it ends a C string.
  if (auto zero = line.find('\0'); zero != std::string::npos) line.erase(zero);
  if (line.empty()) return false;

  *sign = 0;
  // The sign is read before trimming, so in " +key" the '+' stays in the key and the sign is 0.
  if (line[0] == '+' || line[0] == '-') {
    *sign = line[0] == '+' ? 1 : -1;
    line.erase(0, 1);
  }
  if (auto equals = line.find('='); equals != std::string::npos) {
    *key = line.substr(0, equals);
    *value = line.substr(equals + 1);
  } else {
    *key = line;
    *value = std::to_string((*sign + 1) / 2);
  }
  TrimBlanks(*key);
  TrimBlanks(*value);
  return true;
}

void CPConfig::ApplyLine(std::string line) {
  int sign;
  std::string key, value;
  if (!SplitConfigLine(std::move(line), &sign, &key, &value)) return;

  CPDator* binding = Find(key);
  if (!binding) return;

  auto apply = [&](const std::string& piece) {
    bool ok;
    // Single-value bindings are always Set, whatever the sign, so "+key = 5" stores 5.
    if (!binding->IsMultiValue() || sign == 0) {
      ok = binding->Set(piece);
    } else if (sign > 0) {
      ok = binding->Add(piece);
    } else {
      ok = binding->Subtract(piece);
    }
    // A rejected piece leaves the bound variable as it was and is only logged.
    if (!ok)
      LogPrint(GetLog(), 0, "config.cfg: \"%s\" is no value for %s; kept\n", piece.c_str(), key.c_str());
  };
  if (!binding->IsMultiValue()) {
    apply(value);
    return;
  }
  // Each piece between semicolons is applied in turn; "a;b;" gives "a", "b" and then an empty
  // piece, which is applied too.
  size_t start = 0;
  for (;;) {
    const size_t semicolon = value.find(';', start);
    apply(value.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
}

// Only the eleven shared values are copied; the launcher's own settings and splines are never
// written back.
SPConfigBlock GetConfigBlock() {
  SPConfigBlock block;
  block.screenWidth = cfg::screenWidth;
  block.screenHeight = cfg::screenHeight;
  block.screenBPP = cfg::screenBPP;
  block.fullScreen = cfg::fullScreen;
  block.statistic = cfg::statistic;
  block.bboxes = cfg::bboxes;
  block.channels = cfg::channels;
  block.frequency = cfg::frequency;
  block.bitrate = cfg::bitrate;
  block.soundVolume = cfg::soundVolume;
  block.musicVolume = cfg::musicVolume;
  return block;
}

std::string FormatConfigBlock(const SPConfigBlock& b) {
  static constexpr const char* kFormat =
      "screenWidth = %d\n"
      "screenHeight = %d\n"
      "screenBPP = %d\n"
      "fullScreen = %d\n"
      "statistic = %d\n"
      "bboxes = %d\n\n"
      "channels = %d\n"
      "frequency = %d\n"
      "bitrate = %d\n"
      "soundVolume = %.2f\n"
      "musicVolume = %.2f\n";
  // snprintf runs twice: first with a null buffer to measure the length n, then into n + 1 bytes
  // for the terminator, which the resize removes again. A negative n from a formatting error gives
  // an empty string.
  auto print = [&](char* out, size_t size) {
    return std::snprintf(out, size, kFormat, b.screenWidth, b.screenHeight, b.screenBPP, b.fullScreen,
                         b.statistic, b.bboxes, b.channels, b.frequency, b.bitrate,
                         static_cast<double>(b.soundVolume), static_cast<double>(b.musicVolume));
  };
  const int n = print(nullptr, 0);
  if (n < 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  print(text.data(), text.size());
  text.resize(static_cast<size_t>(n));
  return text;
}

HRESULT WriteConfigBlock(const SPConfigBlock& block, const std::string& fileName) {
  // The caller learns of a failed write only through E_FAIL and the log line.
  if (!win::WriteFileAtomic(fileName, FormatConfigBlock(block))) {
    LogPrint(GetLog(), 0, "Cannot write %s\n", fileName.c_str());
    return E_FAIL;
  }
  return S_OK;
}

// The variables are read when this is called, so later changes are not saved.
HRESULT SaveConfigFile(const std::string& fileName) {
  return WriteConfigBlock(GetConfigBlock(), fileName);
}
