// What the interface's sources share among themselves: how layout lines
// read their numbers and comma lists, and the launcher's pointer move.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace layout {

// A decimal number (C locale); an empty or missing item is 0.
float Number(const std::string& text);
// The first `count` items of a comma list (quotes allowed); missing ones
// stay empty.
std::vector<std::string> Items(const std::string& list, size_t count);

}  // namespace layout

// InterfaceMouseMove while the launcher runs (PInterfaceLauncher.cpp).
void LauncherMouseMove(float x, float y);
