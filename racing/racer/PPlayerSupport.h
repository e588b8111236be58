// What the racer's source files share: the names they look up, the racing
// game's random numbers and the script commands they send.
#pragma once

#include <string>

#include "engine/script/PScriptManager.h"
#include "platform/win/Random.h"

namespace racer {

constexpr const char* kLeftRearFlare = "lflarerear";
constexpr const char* kRightRearFlare = "rflarerear";

// The scripts the racer talks to.
constexpr const char* kInterfaceScript = "game_interface";
constexpr const char* kMenuScript = "gamemenu";
constexpr const char* kJeepScript = "jeep";
constexpr const char* kMainScript = "main";

// A random number of the racing code, in [0, 1].
inline float Random() {
  return static_cast<float>(win::rand()) * (1.0f / 32767.0f);
}

inline void Send(const char* script, const char* command, const std::string& params) {
  if (CPScriptManager* scripts = GetScriptManager()) scripts->SendCommandByName(script, command, params);
}

}  // namespace racer
