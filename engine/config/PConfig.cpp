#include "engine/config/PConfig.h"

#include <cstdio>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"
#include "platform/win/Files.h"

namespace cfg {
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
int32_t splines = 0;
int32_t static_ = 0;
int32_t rolling = 0;
int32_t texlod = -1;
int32_t quadlevels = 0;
float mouse = 0.0f;
float brightness = 0.5f;
int32_t difficulty = 0;
int32_t distance = 200;
float friction = 0.2f;
float restitution = 0.0f;
int32_t shadows = 1;
int32_t bloom = 1;
int32_t lensflare = 1;
int32_t dust = 1;
int32_t wheel = 1;
int32_t psystems = 25;
int32_t weather = 1;
int32_t blur = 1;
int32_t contrast = 1;

void ResetToDefaults() {
  screenWidth = 640, screenHeight = 480, screenBPP = 16, fullScreen = 0, statistic = 0, bboxes = 0;
  channels = 2, frequency = 22050, bitrate = 8, soundVolume = 0.5f, musicVolume = 0.5f;
  splines = 0;
  static_ = 0, rolling = 0, texlod = -1, quadlevels = 0, mouse = 0.0f, brightness = 0.5f, difficulty = 0;
  distance = 200, friction = 0.2f, restitution = 0.0f, shadows = 1, bloom = 1, lensflare = 1, dust = 1;
  wheel = 1, psystems = 25, weather = 1, blur = 1, contrast = 1;
}
}  // namespace cfg

CPConfig* g_pConfig = nullptr;

namespace {

struct SPKey {
  const char* key;
  int32_t* intValue;
  float* floatValue;
};

// Registration order of each program.
const SPKey kGameKeys[] = {
    {"screenWidth", &cfg::screenWidth, nullptr}, {"screenHeight", &cfg::screenHeight, nullptr},
    {"screenBPP", &cfg::screenBPP, nullptr},     {"fullScreen", &cfg::fullScreen, nullptr},
    {"statistic", &cfg::statistic, nullptr},     {"splines", &cfg::splines, nullptr},
    {"bboxes", &cfg::bboxes, nullptr},           {"channels", &cfg::channels, nullptr},
    {"frequency", &cfg::frequency, nullptr},     {"bitrate", &cfg::bitrate, nullptr},
    {"soundVolume", nullptr, &cfg::soundVolume}, {"musicVolume", nullptr, &cfg::musicVolume},
};

const SPKey kLauncherKeys[] = {
    {"screenWidth", &cfg::screenWidth, nullptr},
    {"screenHeight", &cfg::screenHeight, nullptr},
    {"screenBPP", &cfg::screenBPP, nullptr},
    {"fullScreen", &cfg::fullScreen, nullptr},
    {"statistic", &cfg::statistic, nullptr},
    {"static", &cfg::static_, nullptr},
    {"rolling", &cfg::rolling, nullptr},
    {"texlod", &cfg::texlod, nullptr},
    {"quadlevels", &cfg::quadlevels, nullptr},
    {"bboxes", &cfg::bboxes, nullptr},
    {"channels", &cfg::channels, nullptr},
    {"frequency", &cfg::frequency, nullptr},
    {"bitrate", &cfg::bitrate, nullptr},
    {"soundVolume", nullptr, &cfg::soundVolume},
    {"musicVolume", nullptr, &cfg::musicVolume},
    {"mouse", nullptr, &cfg::mouse},
    {"brightness", nullptr, &cfg::brightness},
    {"difficulty", &cfg::difficulty, nullptr},
    {"distance", &cfg::distance, nullptr},
    {"friction", nullptr, &cfg::friction},
    {"restitution", nullptr, &cfg::restitution},
    {"shadows", &cfg::shadows, nullptr},
    {"bloom", &cfg::bloom, nullptr},
    {"lensflare", &cfg::lensflare, nullptr},
    {"dust", &cfg::dust, nullptr},
    {"wheel", &cfg::wheel, nullptr},
    {"psystems", &cfg::psystems, nullptr},
    {"weather", &cfg::weather, nullptr},
    {"blur", &cfg::blur, nullptr},
    {"contrast", &cfg::contrast, nullptr},
};

// Longest line the settings file is read in; longer lines are passed over.
constexpr size_t kMaxLine = 1023;

}  // namespace

CPConfig::CPConfig() : bindings_(100) {
  g_pConfig = this;
  auto registerKeys = [this](const auto& keys) {
    for (const SPKey& key : keys) {
      CPSmartPtr<CPDator> binding;
      if (key.intValue) {
        binding = new CPIntDator(key.intValue);
      } else {
        binding = new CPFloatDator(key.floatValue);
      }
      keyHolders_.push_back(binding);
      Register(key.key, binding);
    }
  };
  if (IsLauncher()) {
    registerKeys(kLauncherKeys);
  } else {
    registerKeys(kGameKeys);
  }
}

CPConfig::~CPConfig() {
  ReleaseBindings();
  bindings_.clear();
  if (g_pConfig == this) g_pConfig = nullptr;
}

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
    if (!binding->IsMultiValue() || sign == 0) {
      ok = binding->Set(piece);
    } else if (sign > 0) {
      ok = binding->Add(piece);
    } else {
      ok = binding->Subtract(piece);
    }
    if (!ok)
      LogPrint(GetLog(), 0, "config.cfg: \"%s\" is no value for %s; kept\n", piece.c_str(), key.c_str());
  };
  if (!binding->IsMultiValue()) {
    apply(value);
    return;
  }
  size_t start = 0;
  for (;;) {
    const size_t semicolon = value.find(';', start);
    apply(value.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
}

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
  if (!win::WriteFileAtomic(fileName, FormatConfigBlock(block))) {
    LogPrint(GetLog(), 0, "Cannot write %s\n", fileName.c_str());
    return E_FAIL;
  }
  return S_OK;
}

HRESULT SaveConfigFile(const std::string& fileName) {
  return WriteConfigBlock(GetConfigBlock(), fileName);
}
