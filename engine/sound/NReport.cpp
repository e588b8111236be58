/*
 * Logs a failed sound call's result, formatted by the renderer layer, with the source path cut to
 * the part after its last '/'.
 */
#include "engine/sound/NReport.h"

#include <cstring>

#include "engine/core/PLog.h"
#include "platform/gfx/DxErr.h"

void ReportSoundError(const char* sourceFile, int line, HRESULT result) {
  const char* slash = sourceFile ? std::strrchr(sourceFile, '/') : nullptr;
  const char* file = slash ? slash + 1 : (sourceFile ? sourceFile : "");
  LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(file, line, result).c_str());
}
