// A texture animation: a vertex modifier that rewrites the vertices of its
// holder (texture coordinates, colours) every frame without touching the
// stored mesh. Holders own their animations and apply them in list order when
// they write geometry: the first reads the holder's vertices and writes the
// output, each further one rewrites that output in place.
#pragma once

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
  // Back to the start state.
  virtual void Reset() {}
};
