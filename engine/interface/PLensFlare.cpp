#include "engine/interface/PLensFlare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderObject.h"
#include "platform/win/Clock.h"

namespace {

// A piece's picture is cut in pixels of a 512-pixel texture and drawn 1.2
// (across) and 1.6 (down) screen pixels per 1/512 of the screen.
constexpr double kAcross = 1.2 / 512.0;
constexpr double kDown = 1.6 / 512.0;
constexpr float kTextureAcross = 1.2f;
constexpr float kTextureDown = 1.6f;
// Placement 50 is the screen's centre.
constexpr int64_t kCentrePlacement = 50;
// The fade moves by this share of the clock's reading at each Render.
constexpr double kFadePerMillisecond = 0.05;

// The fraction cut toward zero, held to the 32-bit range (a damaged file's
// huge numbers and NaN must not overflow).
int32_t Trunc(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// An integer field; a colour may be written beyond 2^31 or negative, and
// keeps its low 32 bits.
int64_t WideInteger(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

SPFlarePiece CPLensFlare::ParsePiece(const std::string& line, int32_t screenWidth, int32_t screenHeight) {
  std::string fields[9];
  CPTokenizer tokenizer(line, "\t", false);
  for (std::string& field : fields)
    if (!tokenizer.NextToken(field)) break;

  SPFlarePiece piece;
  piece.texture = fields[0];
  piece.placement = ParseInt(fields[1]);
  piece.widthScale = ParseFloat(fields[2]);
  piece.heightScale = ParseFloat(fields[3]);
  piece.colour = static_cast<uint32_t>(WideInteger(fields[4]));
  const double across = screenWidth * kAcross, down = screenHeight * kDown;
  piece.textureWidth = Trunc(ParseInt(fields[5]) * across);
  piece.textureHeight = Trunc(ParseInt(fields[6]) * down);
  piece.textureX = Trunc(ParseInt(fields[7]) * across);
  piece.textureY = Trunc(ParseInt(fields[8]) * down);
  return piece;
}

void CPLensFlare::Load(const std::string& flareName, int32_t order) {
  name = flareName;
  CPRenderObject* quads = GetQuads();
  if (quads == nullptr) {
    LogPrint(GetLog(), 0, "Lens flare %s: only the launcher draws lens flares\n", flareName.c_str());
    return;
  }
  kind = RENDER_PART_MESH;
  const std::string path = std::string(kFolder) + "\\" + flareName + ".int";
  CPDataFile file(path);
  if (SUCCEEDED(file.Load())) {
    CPTextStream stream(file.GetData(), file.GetSize());
    std::string line;
    while (stream.ReadLine(line)) m_Pieces.push_back(ParsePiece(line, cfg::screenWidth, cfg::screenHeight));
  }
  if (m_Pieces.empty()) {
    LogPrint(GetLog(), 0, "Lens flare: %s cannot be read or has no pieces; the flare draws nothing\n",
             path.c_str());
    RebuildBuffers();
    return;
  }

  if (g_pMaterialManager)
    quads->SetMaterial(g_pMaterialManager->GetMaterial(MaterialOrder(order), kEffect, {m_Pieces[0].texture}));

  const float screenWidth = static_cast<float>(cfg::screenWidth);
  const float screenHeight = static_cast<float>(cfg::screenHeight);
  for (size_t i = 0; i < m_Pieces.size(); ++i) {
    SPFlarePiece& piece = m_Pieces[i];
    const int32_t w = Trunc(static_cast<double>(piece.textureWidth) * piece.widthScale);
    const int32_t h = Trunc(static_cast<double>(piece.textureHeight) * piece.heightScale);
    const int32_t u = Trunc(static_cast<double>(piece.textureX) * piece.widthScale);
    const int32_t v = Trunc(static_cast<double>(piece.textureY) * piece.heightScale);
    piece.halfWidth = w / 2;
    piece.halfHeight = h / 2;

    CPSmartPtr<CPWindow> window(new CPWindow(this));
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    window->Setup(std::to_string(i), screenWidth * piece.widthScale * kTextureAcross,
                  screenHeight * piece.heightScale * kTextureDown, 0.0f, 0.0f, fw, fh, static_cast<float>(u),
                  static_cast<float>(v), fw, fh);
    window->SetColour(piece.colour);
    window->posX = window->posY = 0.0f;
    AddWindow(window);
  }
  RebuildBuffers();
}

void CPLensFlare::Render() {
  if (m_Pieces.empty() || GetQuads() == nullptr) return;

  // The fade moves by the millisecond clock's reading itself, so at any
  // uptime beyond five seconds a seen light shows the flare at full
  // strength at once and a hidden one hides it at once. The step is held to
  // at least the whole range, so the flare does the same just after the
  // clock starts or wraps.
  const double step = std::max(win::timeGetTime() * kFadePerMillisecond, static_cast<double>(kFullFade));
  const double fade = m_bLightVisible ? std::min<double>(m_fFade + step, kFullFade)
                                      : std::max<double>(m_fFade - step, 0.0);
  m_fFade = static_cast<float>(fade);
  const uint32_t alpha = static_cast<uint32_t>(Trunc(m_fFade)) & 0xFFu;

  const int64_t dx = cfg::screenWidth / 2 - static_cast<int64_t>(m_nLightX);
  const int64_t dy = cfg::screenHeight / 2 - static_cast<int64_t>(m_nLightY);
  const WindowList& windows = GetWindowList();
  const size_t count = std::min(m_Pieces.size(), windows.size());
  for (size_t i = 0; i < count; ++i) {
    const SPFlarePiece& piece = m_Pieces[i];
    CPWindow* window = windows[i].Get();
    if (!window) continue;
    window->posX = static_cast<float>(Clamp32(piece.placement * dx / kCentrePlacement - piece.halfWidth + m_nLightX));
    window->posY =
        static_cast<float>(Clamp32(piece.placement * dy / kCentrePlacement - piece.halfHeight + m_nLightY));
    window->SetColour(alpha << 24 | (window->colour & 0x00FFFFFFu));
  }
  RebuildBuffers();
  CPInterface::Render();
}
