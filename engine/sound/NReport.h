// The failure report of the sound and music code: a failed DirectSound or
// music-graph call goes to the log as
// "DXError if <source file> on line <n>\n<result name>\n<description>\n",
// with the name and description of the renderer layer's one table of
// result codes.
#pragma once

#include "platform/win/WinTypes.h"

void ReportSoundError(const char* sourceFile, int line, HRESULT result);

#define REPORT_SOUND_ERROR(hr) ReportSoundError(__FILE__, __LINE__, (hr))
