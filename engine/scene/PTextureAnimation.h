// A texture animation: a vertex modifier that rewrites the vertices of its
// holder (texture coordinates, colours) every frame without touching the
// stored mesh. Holders own their animations and apply them in list order when
// they write geometry: the first reads the holder's vertices and writes the
// output, each further one rewrites that output in place.
//
// The kinds, by the keyword of their description entry:
//   "anim"        CPTexAnimFrames       steps through a grid of frames
//   "flick"       CPTexAnimFlick        pulses the vertex alpha on a sine
//   "movingtex"   CPTexAnimMoving       scrolls the texture coordinates
//   "fade"        CPTexAnimFade         fades the vertex alpha out
//   "environment" CPTexAnimEnvironment  second coordinates from position and
//                                       normal (the launcher only)
// Every kind but "environment" advances by the frame time (g_FrameDelta) each
// time it is applied, so a holder that is not drawn does not advance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PVertex.h"

class CPTextureAnimation {
 public:
  virtual ~CPTextureAnimation() = default;

  // Advances the animation's state by a time step in seconds.
  virtual void Update(float seconds) = 0;
  // Writes count vertices to the destination, computed from the source;
  // destination and source may be the same array.
  virtual void Apply(SPVertex* destination, const SPVertex* source, int count) = 0;
  // A new, independent animation of the same kind, settings and state.
  virtual CPTextureAnimation* Clone() const = 0;
  // Back to the start state. The launcher restarts its objects' texture
  // animations with their part animation; the game never does, and there
  // it changes nothing.
  virtual void Reset() {}
};

// What a holder keeps: its animations, owned, in the order they apply.
using CPTextureAnimationList = std::vector<std::unique_ptr<CPTextureAnimation>>;

// Writes count vertices through a holder's animations: the first computes the
// destination from the source, each further one rewrites the destination in
// place. Without animations the source is copied.
void ApplyTextureAnimations(const CPTextureAnimationList& animations, SPVertex* destination,
                            const SPVertex* source, int count);
// Appends a clone of each animation of `from`, in order.
void CloneTextureAnimations(const CPTextureAnimationList& from, CPTextureAnimationList& to);

// The animation of one description entry: the keyword (any letter case) and
// its parameters, each made only of digits, "." and "-". Integers read as
// atoi reads them, the rest as atof. Nothing, with a log line saying why, for
// an unknown keyword ("environment" in the game), a wrong number of
// parameters, a parameter with other characters or out of the float range,
// an "anim" grid without frames or a negative frame rate.
std::unique_ptr<CPTextureAnimation> CreateTextureAnimation(const std::string& keyword,
                                                           const std::vector<std::string>& parameters);

// Reads a description value listing animations ("movingtex 0.5,0;fade 255"):
// entries separated by ";", in each the keyword and the parameter list
// separated by a blank (further words are ignored), the list separated by
// ",". Appends an animation for each entry the factory accepts, in order, and
// returns how many it appended.
int AddTextureAnimations(const std::string& value,
                         std::vector<std::unique_ptr<CPTextureAnimation>>& animations);

// "anim": the texture is a grid of columns x rows frames, played row by row
// from the top left cell at a number of frames per second, looping. Each
// vertex's first coordinates are scaled into one cell and moved to the
// current frame's cell.
class CPTexAnimFrames : public CPTextureAnimation {
 public:
  // Columns and rows of at least 1 and a rate of at least 0 (the factory
  // refuses others).
  CPTexAnimFrames(int32_t columns, int32_t rows, float framesPerSecond);

  void Update(float seconds) override;
  void Apply(SPVertex* destination, const SPVertex* source, int count) override;
  CPTextureAnimation* Clone() const override;

  int64_t GetCurrentFrame() const { return m_nCurrentFrame; }
  int64_t GetFrameCount() const { return m_nFrameCount; }
  float GetElapsedTime() const { return m_fElapsed; }
  // The cell offsets of a frame: frame r x columns + c is at
  // (c / columns, r / rows).
  float GetOffsetU(int64_t frame) const;
  float GetOffsetV(int64_t frame) const;

 private:
  int32_t m_nColumns;
  int32_t m_nRows;
  float m_fRate;
  float m_fScaleU;
  float m_fScaleV;
  int64_t m_nFrameCount;
  float m_fElapsed = 0.0f;
  int64_t m_nCurrentFrame = 0;
};

// "flick": the vertex alpha scaled by a level that swings on a sine between
// a low and a high level (0..255) at a frequency in radians per second; the
// colour becomes white. Each flicker starts at a random phase so that
// several do not pulse in step.
class CPTexAnimFlick : public CPTextureAnimation {
 public:
  // Draws the starting phase from the program's random generator.
  CPTexAnimFlick(float frequency, uint8_t low, uint8_t high);

  void Update(float seconds) override;
  void Apply(SPVertex* destination, const SPVertex* source, int count) override;
  CPTextureAnimation* Clone() const override;

  int32_t GetLevel() const { return m_nLevel; }
  uint8_t GetMiddle() const { return m_nMiddle; }
  float GetAmplitude() const { return m_fAmplitude; }
  float GetPhaseTime() const { return m_fPhaseTime; }

 private:
  float m_fFrequency;
  float m_fPhaseTime;
  uint8_t m_nMiddle;
  float m_fAmplitude;
  int32_t m_nLevel = 0;
};

// "movingtex": the first texture coordinates scroll by a speed in texture
// widths per second, the offsets kept in the unit range. They start at a
// random phase.
class CPTexAnimMoving : public CPTextureAnimation {
 public:
  // Draws the starting phase from the program's random generator.
  CPTexAnimMoving(float speedU, float speedV);

  void Update(float seconds) override;
  void Apply(SPVertex* destination, const SPVertex* source, int count) override;
  CPTextureAnimation* Clone() const override;

  float GetOffsetU() const { return m_fOffsetU; }
  float GetOffsetV() const { return m_fOffsetV; }

  // An offset brought into the unit range by whole units: above 1 it ends in
  // (0, 1], below 0 in [0, 1); 0 and 1 themselves stay. Not a number or an
  // infinity gives 0.
  static float Wrap(float offset);

 private:
  float m_fSpeedU;
  float m_fSpeedV;
  float m_fOffsetU;
  float m_fOffsetV;
};

// "fade": the vertex alpha falls from 255 by a speed in alpha units per
// second and stays at 0; the colour becomes white. Reset (the launcher) goes
// back to 255.
class CPTexAnimFade : public CPTextureAnimation {
 public:
  explicit CPTexAnimFade(float speed);

  void Update(float seconds) override;
  void Apply(SPVertex* destination, const SPVertex* source, int count) override;
  CPTextureAnimation* Clone() const override;
  void Reset() override;

  float GetAlpha() const { return m_fAlpha; }

 private:
  float m_fSpeed;
  float m_fAlpha = 255.0f;
};

// "environment" (the launcher only): the second texture coordinates become
// (x / scale + nx / 2, y / scale + ny / 2) from each vertex's position and
// normal. It has no state and ignores time.
class CPTexAnimEnvironment : public CPTextureAnimation {
 public:
  explicit CPTexAnimEnvironment(float scale) : m_fScale(scale) {}

  void Update(float) override {}
  void Apply(SPVertex* destination, const SPVertex* source, int count) override;
  CPTextureAnimation* Clone() const override;

 private:
  float m_fScale;
};
