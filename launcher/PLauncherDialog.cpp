#include "launcher/PLauncherDialog.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/PLauncher.h"
#include "launcher/PWebHost.h"
#include "platform/win/Files.h"

const char kLauncherTitle[] = "Zorvane";

namespace {

// The values the rewrite keeps, with the defaults for a file that lacks them.
struct SPKeptSettings {
  int screenWidth = 640;
  int screenHeight = 480;
  int screenBPP = 16;
  int channels = 2;
  int frequency = 22050;
  int bitrate = 8;
  float soundVolume = 0.5f;
  float musicVolume = 0.5f;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Numbers as the engine's settings loader reads them: leading blanks, a
// sign, digits, up to the first character that cannot go on ("1024px" is
// 1024, "800.7" is 800). Text that starts with no number is no value.
std::optional<int> ParseInt(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // far enough to clamp
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::optional<float> ParseFloat(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) return std::nullopt;
  float value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc()) return std::nullopt;
  return negative ? -value : value;
}

// One line by the rule of the engine's loader: an optional "+" or "-", a
// key, "=" and a value, blanks around each optional; "+key" alone means 1,
// "-key" or a bare key 0. Keys are compared in lower case.
void ApplyLine(std::string_view line, SPKeptSettings& s) {
  line = Trim(line);
  if (line.empty()) return;
  int sign = 0;
  if (line[0] == '+' || line[0] == '-') {
    sign = line[0] == '+' ? 1 : -1;
    line.remove_prefix(1);
  }
  std::string_view key = line, value = sign > 0 ? "1" : "0";
  if (size_t equals = line.find('='); equals != std::string_view::npos) {
    key = line.substr(0, equals);
    value = line.substr(equals + 1);
  }
  const std::string name = Lower(Trim(key));
  struct IntKey {
    const char* name;
    int SPKeptSettings::*field;
  };
  static constexpr IntKey kInts[] = {
      {"screenwidth", &SPKeptSettings::screenWidth}, {"screenheight", &SPKeptSettings::screenHeight},
      {"screenbpp", &SPKeptSettings::screenBPP},     {"channels", &SPKeptSettings::channels},
      {"frequency", &SPKeptSettings::frequency},     {"bitrate", &SPKeptSettings::bitrate},
  };
  for (const IntKey& k : kInts) {
    if (name == k.name) {
      if (auto v = ParseInt(value)) s.*k.field = *v;
      return;
    }
  }
  if (name == "soundvolume" || name == "musicvolume") {
    if (auto v = ParseFloat(value)) (name == "soundvolume" ? s.soundVolume : s.musicVolume) = *v;
  }
  // "fullscreen" is the button's to decide; every other key is dropped.
}

SPKeptSettings ReadKeptSettings(std::string_view text) {
  SPKeptSettings settings;
  while (!text.empty()) {
    size_t end = text.find('\n');
    ApplyLine(text.substr(0, end), settings);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return settings;
}

std::string TwoDecimals(float value) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(buffer, end) : "0.50";
}

std::string FormatSettings(const SPKeptSettings& s, bool fullScreen) {
  std::string out;
  out += "screenWidth = " + std::to_string(s.screenWidth) + "\n";
  out += "screenHeight = " + std::to_string(s.screenHeight) + "\n";
  out += "screenBPP = " + std::to_string(s.screenBPP) + "\n";
  out += std::string("fullScreen = ") + (fullScreen ? "1" : "0") + "\n";
  out += "statistic = 0\n";
  out += "bboxes = 0\n\n";
  out += "channels = " + std::to_string(s.channels) + "\n";
  out += "frequency = " + std::to_string(s.frequency) + "\n";
  out += "bitrate = " + std::to_string(s.bitrate) + "\n";
  out += "soundVolume = " + TwoDecimals(s.soundVolume) + "\n";
  out += "musicVolume = " + TwoDecimals(s.musicVolume) + "\n";
  return out;
}

// The whole of "config.cfg", or nothing when there is none.
std::optional<std::string> LoadConfigText() {
  FILE* file = win::OpenFile("config.cfg", "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

void RewriteConfig(bool fullScreen) {
  const std::optional<std::string> old = LoadConfigText();
  const SPKeptSettings settings = old ? ReadKeptSettings(*old) : SPKeptSettings{};
  if (!win::WriteFileAtomic("config.cfg", FormatSettings(settings, fullScreen))) {
    std::fprintf(stderr, "Launcher: cannot write \"config.cfg\"; the game starts with the settings it had\n");
  }
}

web::INT_PTR LauncherDialogProc(web::HWND dialog, UINT message, web::WPARAM wParam, web::LPARAM lParam) {
  switch (message) {
    case web::WM_INITDIALOG: {
      web::SetWindowText(dialog, kLauncherTitle);
      web::RECT r;
      web::GetWindowRect(dialog, &r);
      const int width = r.right - r.left;
      const int height = r.bottom - r.top;
      const int x = (web::GetSystemMetrics(web::SM_CXSCREEN) - width) / 2;
      const int y = (web::GetSystemMetrics(web::SM_CYSCREEN) - height) / 2;
      web::MoveWindow(dialog, x, y, width, height, true);
      if (g_pWebHost) g_pWebHost->Release();  // one host at a time
      g_pWebHost = CreateWebHost();
      g_pWebHost->Create(web::GetDlgItem(dialog, IDC_WEB_AREA));
      break;
    }
    case web::WM_COMMAND:
      switch (web::LOWORD(wParam)) {
        case IDC_OPTIONS:
          g_LauncherPlatform.Shell("Options.exe");
          break;
        case IDC_EXIT:
          web::EndDialog(dialog, IDC_EXIT);
          break;
        case IDC_START_WINDOWED:
          RewriteConfig(false);
          web::EndDialog(dialog, IDC_START_WINDOWED);
          break;
        case IDC_START_FULLSCREEN:
          RewriteConfig(true);
          web::EndDialog(dialog, IDC_START_FULLSCREEN);
          break;
        default:
          break;
      }
      break;
    case web::WM_CLOSE:
      web::EndDialog(dialog, IDC_EXIT);
      break;
    default:
      return 0;
  }
  return web::DefWindowProc(dialog, message, wParam, lParam);
}
