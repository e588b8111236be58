// CPLensFlare: the launcher's lens flare, a screen whose windows are the
// pieces of a flare on the line from a bright light's place on the screen
// through the screen's centre. Its owner tells it each frame whether the
// light can be seen and where, then calls Render, which places the pieces,
// fades them in or out and queues them for drawing.
//
// The flare file "Data\Interface\<name>.int" has one piece a line, nine
// fields separated by single tabs (comment and blank lines are skipped):
//
//   texture  placement  width-scale  height-scale  colour  tw  th  tx  ty
//   flare.tga	0	1.0	1.0	16777215	64	64	0	0
//
// Placement 0 puts the piece on the light, 50 on the screen's centre, 100
// on the light's mirror point through the centre. The colour is ARGB as a
// decimal number; its alpha is replaced by the fade. tw, th, tx, ty cut the
// piece's picture from the texture in pixels of a 512 x 512 texture; the
// piece is drawn 2.4 times that size on a 1024 x 768 screen (1.5 times on
// 640 x 480), scaled by its width and height scales. Only the first line's
// texture is used, for every piece; missing fields read as 0. The flare is
// drawn with "lensflare.fx" at the order given to Load plus 200.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/PInterface.h"

// One piece, as read and scaled to the screen.
struct SPFlarePiece {
  std::string texture;
  int32_t placement = 0;
  float widthScale = 0.0f;
  float heightScale = 0.0f;
  uint32_t colour = 0;
  int32_t textureWidth = 0;   // scaled to the screen
  int32_t textureHeight = 0;  // scaled to the screen
  int32_t halfWidth = 0;
  int32_t halfHeight = 0;
  int32_t textureX = 0;  // scaled to the screen
  int32_t textureY = 0;  // scaled to the screen
};

class CPLensFlare : public CPInterface {
 public:
  static constexpr const char* kEffect = "lensflare.fx";
  // The fade runs from 0 (transparent) to this.
  static constexpr float kFullFade = 255.0f;

  CPLensFlare() = default;

  // Reads the flare file and makes one window per piece. A file that cannot
  // be read or holds no piece gives a flare that draws nothing.
  void Load(const std::string& flareName, int32_t order = 0) override;
  // Places and fades the pieces, rebuilds the quads and queues the flare
  // (CPInterface::Render). A flare without pieces queues nothing.
  void Render() override;

  void SetLightVisible(bool lightVisible) { m_bLightVisible = lightVisible; }
  void SetLightPosition(int32_t x, int32_t y) {
    m_nLightX = x;
    m_nLightY = y;
  }

  const std::vector<SPFlarePiece>& GetPieces() const { return m_Pieces; }
  float GetFade() const { return m_fFade; }
  bool IsLightVisible() const { return m_bLightVisible; }

  // Parses one line of a flare file into a piece for a screen of this size.
  static SPFlarePiece ParsePiece(const std::string& line, int32_t screenWidth, int32_t screenHeight);

 private:
  std::vector<SPFlarePiece> m_Pieces;
  bool m_bLightVisible = false;
  int32_t m_nLightX = 0;
  int32_t m_nLightY = 0;
  float m_fFade = 0.0f;
};
