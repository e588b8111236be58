/*
 * Turns a result code from the sound and media layers into a printable name and a one-sentence
 * description, and logs both with the file and line that reported it. Both lookups search one
 * fixed table in order, so a code listed twice always gives its first entry. A code missing from
 * the table gets "Unknown" and a generic sentence instead. ReportSoundError calls both lookups and
 * writes a single log entry.
 */
#include "Sound/NReport.h"

#include <cstring>

#include "engine/core/PLog.h"
#include "platform/media/MusicGraph.h"
#include "platform/sound/DirectSound.h"

namespace {

struct ResultText {
  HRESULT code;
  const char* name;
  const char* description;
};

// Each entry pairs a code with the name and text that get printed; adding a code here is all it
// takes for it to be reported by name.
constexpr ResultText kResults[] = {
    {S_OK, "S_OK", "The operation succeeded."},
    {S_FALSE, "S_FALSE", "The operation succeeded but did nothing."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed to the returning function."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory was available to complete the operation."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The requested interface is not supported by this object."},
    {E_NOTIMPL, "E_NOTIMPL", "The function called is not supported at this time."},
    {E_POINTER, "E_POINTER", "An invalid pointer was passed."},
    {E_ABORT, "E_ABORT", "The operation was aborted."},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "The object has not been initialized."},
    {snd::DSERR_ALLOCATED, "DSERR_ALLOCATED", "The resources required are in use by another caller."},
    {snd::DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL",
     "The buffer control requested by the caller is not available."},
    {snd::DSERR_INVALIDCALL, "DSERR_INVALIDCALL",
     "This call is not valid for the current state of this object."},
    {snd::DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED",
     "The caller does not have the priority level required for the function to succeed."},
    {snd::DSERR_BADFORMAT, "DSERR_BADFORMAT", "The specified wave format is not supported."},
    {snd::DSERR_NODRIVER, "DSERR_NODRIVER", "No sound driver is available for use."},
    {snd::DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored."},
    {snd::DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED", "The device has not been initialized."},
    {media::VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND", "The file could not be found."},
    {media::VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE",
     "The operation could not be performed in the current state."},
    {media::VFW_E_INVALID_FILE_FORMAT, "VFW_E_INVALID_FILE_FORMAT", "The file format is invalid."},
    {media::VFW_E_UNSUPPORTED_STREAM, "VFW_E_UNSUPPORTED_STREAM",
     "The file holds no stream that can be played."},
};

// Scans the table in order and returns null for an absent code, which each public lookup turns
// into its fallback string.
const ResultText* Find(HRESULT result) {
  for (const ResultText& r : kResults)
    if (r.code == result) return &r;
  return nullptr;
}

}  // namespace

const char* SoundErrorName(HRESULT result) {
  const ResultText* r = Find(result);
  return r ? r->name : "Unknown";
}

const char* SoundErrorDescription(HRESULT result) {
  const ResultText* r = Find(result);
  return r ? r->description : "An unknown result code.";
}

void ReportSoundError(const char* sourceFile, int line, HRESULT result) {
  // Only the part after the last '/' is printed: "Sound/NReport.cpp" logs as "NReport.cpp". A path
  // without '/' is printed whole, and a null path prints as empty.
  const char* slash = sourceFile ? std::strrchr(sourceFile, '/') : nullptr;
  const char* file = slash ? slash + 1 : (sourceFile ? sourceFile : "");
  // Log level 0; the name and the description each go on their own line after the file and line.
  LogPrint(GetLog(), 0, "DXError if %s on line %d\n%s\n%s\n", file, line, SoundErrorName(result),
           SoundErrorDescription(result));
}
