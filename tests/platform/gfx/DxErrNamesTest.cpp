// The error report names the codes that the input, sound and media layers
// return, by the constants those layers define.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/DxErr.h"
#include "platform/input/DirectInput.h"
#include "platform/media/MusicGraph.h"
#include "platform/sound/DirectSound.h"

namespace {

// Each code from the input, sound and media layers must map back to its constant's name and to a
// description other than "n/a". Codes equal to general ones are expected under the general name.
TEST(DxErrNames, OtherLayersCodesHaveNamesAndDescriptions) {
  struct Case {
    HRESULT code;
    const char* name;
  };
  const Case cases[] = {
      {input::DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
      {input::DIERR_INPUTLOST, "DIERR_INPUTLOST"},
      {input::DIERR_ACQUIRED, "DIERR_ACQUIRED"},
      {snd::DSERR_ALLOCATED, "DSERR_ALLOCATED"},
      {snd::DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
      {snd::DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
      {snd::DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
      {snd::DSERR_BADFORMAT, "DSERR_BADFORMAT"},
      {snd::DSERR_NODRIVER, "DSERR_NODRIVER"},
      {snd::DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
      {snd::DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
      {media::VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND"},
      {media::VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE"},
      {media::VFW_E_INVALID_FILE_FORMAT, "VFW_E_INVALID_FILE_FORMAT"},
      {media::VFW_E_UNSUPPORTED_STREAM, "VFW_E_UNSUPPORTED_STREAM"},
      // Codes the layers share with the general ones keep the general name.
      {input::DIERR_INVALIDPARAM, "E_INVALIDARG"},
      {input::DIERR_OTHERAPPHASPRIO, "E_ACCESSDENIED"},
      {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
      {snd::DSERR_GENERIC, "E_FAIL"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags each failure with the expected name, because every case reports from the
    // same line of the loop.
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(gfx::DXGetErrorString9(c.code), c.name);
    EXPECT_STRNE(gfx::DXGetErrorDescription9(c.code), "n/a");
  }
  // FormatDxError gives three newline-terminated lines. The first names the file and the line
  // number, the second the code's name and the third its description.
  EXPECT_EQ(gfx::FormatDxError("engine/sound/NSound", 12, snd::DSERR_BUFFERLOST),
            "DXError if engine/sound/NSound on line 12\nDSERR_BUFFERLOST\n"
            "The buffer memory has been lost and must be restored.\n");
}

}  // namespace
