// One command for a script: a name ("key_action", "add_object", ...) and its
// parameter texts in order. Numbers travel as text; objects as the decimal
// value of their address.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CPScriptCommand {
 public:
  CPScriptCommand() = default;
  CPScriptCommand(std::string name, std::vector<std::string> parameters)
      : command(std::move(name)), params(std::move(parameters)) {}

  // Splits a parameter text at "," into trimmed fields; a field in double
  // quotes may hold commas. An empty text gives no parameters.
  static std::vector<std::string> SplitParams(const std::string& text);

  std::string command;
  std::vector<std::string> params;
};
