/*
 * Turns HRESULT codes into names and descriptions for logs and messages. DXGetErrorString9 and
 * DXGetErrorDescription9 both look the code up in one static table through Find, falling back to
 * "Unknown" and "n/a". FormatDxError combines a source file, a line number and both strings into
 * one text. Besides the graphics codes, the table holds the input, sound and media layers' codes,
 * so one lookup serves all of them.
 */
#include "platform/gfx/DxErr.h"

#include <cstdio>

namespace gfx {
namespace {

// One table row. Both strings are literals, so the pointers handed to callers stay valid for the
// whole run.
struct ErrorText {
  HRESULT code;
  const char* name;
  const char* description;
};

// Codes are searched in table order and the first match wins, so a code listed twice always shows
// its first row.
constexpr ErrorText kErrors[] = {
    {S_OK, "S_OK", "The operation succeeded."},
    {S_FALSE, "S_FALSE", "The operation succeeded and returned a false result."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory to complete the operation."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed."},
    {E_NOTIMPL, "E_NOTIMPL", "The function is not implemented."},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface is supported."},
    {E_POINTER, "E_POINTER", "An invalid pointer was passed."},
    {E_ABORT, "E_ABORT", "The operation was aborted."},
    {E_UNEXPECTED, "E_UNEXPECTED", "A catastrophic failure occurred."},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access was denied."},
    {E_HANDLE, "E_HANDLE", "An invalid handle was passed."},
    {static_cast<HRESULT>(0x800401F0u), "CO_E_NOTINITIALIZED", "The object has not been initialized."},
    {D3DOK_NOAUTOGEN, "D3DOK_NOAUTOGEN",
     "The format is supported, but mipmaps cannot be generated for it automatically."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT",
     "The pixel format of the texture surface is not valid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a specified texture-blending operation for color values."},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG",
     "The device does not support a specified texture-blending argument for color values."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support a specified texture-blending operation for the alpha channel."},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG",
     "The device does not support a specified texture-blending argument for the alpha channel."},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS",
     "The application is requesting more texture-filtering operations than the device supports."},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER",
     "The current texture filters cannot be used together."},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE",
     "The device does not support the specified texture factor value."},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE",
     "The currently set render states cannot be used together."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER",
     "The device does not support the specified texture filter."},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE",
     "The current textures cannot be used simultaneously."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR",
     "Internal driver error: the OpenGL driver could not do what was asked."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA",
     "There is more data available than the specified buffer size can hold."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset at this time."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET",
     "The device has been lost but can be reset at this time."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY",
     "The device does not have enough display memory to complete the operation."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL",
     "The method call is invalid. For example, a method's parameter may have an invalid value."},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL", "The driver rejected the call."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING",
     "The device was still drawing from the surface when a transfer was attempted."},
    {D3DXERR_CANNOTMODIFYINDEXBUFFER, "D3DXERR_CANNOTMODIFYINDEXBUFFER",
     "The index buffer cannot be modified."},
    {D3DXERR_INVALIDMESH, "D3DXERR_INVALIDMESH", "The mesh is invalid."},
    {D3DXERR_CANNOTATTRSORT, "D3DXERR_CANNOTATTRSORT", "Attribute sort is not supported as an optimization."},
    {D3DXERR_SKINNINGNOTSUPPORTED, "D3DXERR_SKINNINGNOTSUPPORTED", "Skinning is not supported."},
    {D3DXERR_TOOMANYINFLUENCES, "D3DXERR_TOOMANYINFLUENCES", "Too many influences were specified."},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is invalid: not an image this layer can read."},
    {D3DXERR_LOADEDMESHHASNODATA, "D3DXERR_LOADEDMESHHASNODATA", "The mesh has no data."},
    {D3DXERR_DUPLICATENAMEDFRAGMENT, "D3DXERR_DUPLICATENAMEDFRAGMENT",
     "A fragment with that name already exists."},
    {D3DXERR_CANNOTREMOVELASTITEM, "D3DXERR_CANNOTREMOVELASTITEM", "The last item cannot be deleted."},
    // The input layer's codes (platform/input).
    {static_cast<HRESULT>(0x8007000Cu), "DIERR_NOTACQUIRED",
     "The operation cannot be performed unless the device is acquired."},
    {static_cast<HRESULT>(0x8007001Eu), "DIERR_INPUTLOST",
     "Access to the input device has been lost. It must be reacquired."},
    {static_cast<HRESULT>(0x800700AAu), "DIERR_ACQUIRED",
     "The operation cannot be performed while the device is acquired."},
    // The sound layer's codes (platform/sound).
    {static_cast<HRESULT>(0x8878000Au), "DSERR_ALLOCATED",
     "The request failed because resources, such as a priority level, were already in use by another "
     "caller."},
    {static_cast<HRESULT>(0x8878001Eu), "DSERR_CONTROLUNAVAIL",
     "The buffer control (volume, pan, and so on) requested by the caller is not available."},
    {static_cast<HRESULT>(0x88780032u), "DSERR_INVALIDCALL",
     "This function is not valid for the current state of this object."},
    {static_cast<HRESULT>(0x88780046u), "DSERR_PRIOLEVELNEEDED",
     "The caller does not have the priority level required for the function to succeed."},
    {static_cast<HRESULT>(0x88780064u), "DSERR_BADFORMAT", "The specified wave format is not supported."},
    {static_cast<HRESULT>(0x88780078u), "DSERR_NODRIVER", "No sound driver is available for use."},
    {static_cast<HRESULT>(0x88780096u), "DSERR_BUFFERLOST",
     "The buffer memory has been lost and must be restored."},
    {static_cast<HRESULT>(0x887800AAu), "DSERR_UNINITIALIZED", "The sound object has not been initialized."},
    // The media layer's codes (platform/media).
    {static_cast<HRESULT>(0x80040216u), "VFW_E_NOT_FOUND", "An object or name was not found."},
    {static_cast<HRESULT>(0x80040227u), "VFW_E_WRONG_STATE",
     "The operation could not be performed because the filter is in the wrong state."},
    {static_cast<HRESULT>(0x8004022Fu), "VFW_E_INVALID_FILE_FORMAT", "The file format is invalid."},
    {static_cast<HRESULT>(0x80040265u), "VFW_E_UNSUPPORTED_STREAM",
     "The file cannot be played: the format is not supported."},
};

// A linear scan over the table, returning a pointer into it, or null when no row has the code.
const ErrorText* Find(HRESULT hr) {
  for (const ErrorText& e : kErrors)
    if (e.code == hr) return &e;
  return nullptr;
}

}  // namespace

// Codes not in the table give "Unknown" rather than null, so the result can be printed directly.
const char* DXGetErrorString9(HRESULT hr) {
  const ErrorText* e = Find(hr);
  return e ? e->name : "Unknown";
}

// Codes not in the table give "n/a".
const char* DXGetErrorDescription9(HRESULT hr) {
  const ErrorText* e = Find(hr);
  return e ? e->description : "n/a";
}

std::string FormatDxError(const char* file, int line, HRESULT hr) {
  const char* name = DXGetErrorString9(hr);
  const char* description = DXGetErrorDescription9(hr);
  // The first pass, with a null buffer, only measures the length.
  int size = std::snprintf(nullptr, 0, "DXError if %s on line %d\n%s\n%s\n", file ? file : "", line, name,
                           description);
  // Filled with '\0' to the measured length so that the second pass can write into it.
  std::string text(static_cast<size_t>(size), '\0');
  // The size passed is one more than the string's length, which leaves room for the terminating
  // '\0'. Both format strings must stay identical, or the measured length will not fit.
  std::snprintf(text.data(), text.size() + 1, "DXError if %s on line %d\n%s\n%s\n", file ? file : "", line,
                name, description);
  return text;
}

}  // namespace gfx
