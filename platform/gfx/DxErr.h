// Names and descriptions of the result codes our layers return (renderer,
// input, sound, media and the general ones), for the engine's
// "DXError if %s on line %d\n%s\n%s\n" report: the one table every report
// of the engine reads.
#pragma once

#include <string>

#include "platform/gfx/D3D9Types.h"

namespace gfx {

// The code's name ("D3DERR_INVALIDCALL"); "Unknown" for a code we never return.
const char* DXGetErrorString9(HRESULT hr);
// A one-line description of the code; "n/a" for an unknown code.
const char* DXGetErrorDescription9(HRESULT hr);

// The whole report: "DXError if <file> on line <line>\n<name>\n<description>\n".
std::string FormatDxError(const char* file, int line, HRESULT hr);

}  // namespace gfx
