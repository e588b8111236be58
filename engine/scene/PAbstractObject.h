// An engine object that adds nothing to CPObject: the base of the objects
// the car game hands to its scripts and keeps in a game object's car slot.
#pragma once

#include <string>

#include "engine/core/PObject.h"

class CPAbstractObject : public CPObject {
 public:
  int GetSize() const override = 0;
  std::string GetDescription() const override = 0;
};
