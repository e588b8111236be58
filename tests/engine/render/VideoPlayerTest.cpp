// The video players on films made by ffmpeg at test time: texture sizes and
// reuse, the sound's volume, a missing film, and the film's pictures
// reaching the "video" texture and a quad drawn with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PAVIPlayer.h"
#include "engine/render/PAVIPlayer1.h"
#include "engine/render/PTexture.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using namespace rendertest;

// Runs the shell's `command -v` through std::system and discards its output, so a zero status
// means ffmpeg can be found on the PATH.
bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

// Fixture whose tests make their own films with ffmpeg inside the test folder; every test is
// skipped when ffmpeg is absent, so MakeFilm never runs without it.
class VideoPlayer : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // The skip comes after the base SetUp, so the base fixture is still set up and torn down as
    // usual.
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }

  // "Data/Video/<name>" in the test's folder: `seconds` of a lavfi source.
  void MakeFilm(const std::string& name, const std::string& source, bool tone = false) {
    const std::string out = (folder_.Path() / "Data" / "Video" / name).string();
    // The Video folder is made before ffmpeg runs, so the output path exists.
    std::filesystem::create_directories(folder_.Path() / "Data" / "Video");
    // -y overwrites a film of the same name, and -v error keeps ffmpeg quiet unless something
    // fails.
    std::string command = "ffmpeg -v error -y -f lavfi -i " + source;
    // With tone, a second lavfi input adds one second of a 440 Hz sine at 22050 Hz as 16-bit PCM;
    // -shortest ends the file with the shorter of the two streams.
    if (tone) command += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a pcm_s16le -shortest";
    command += " -c:v mpeg4 -q:v 2 '" + out + "'";
    // Inside a void helper a failed ASSERT only returns from MakeFilm; the calling test goes on
    // unless it checks for fatal failures itself.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The path cache is cleared after writing, so later lookups can find the new film.
    win::ClearPathCache();
  }

  // CPAVIPlayer binds texture-manager entry 0 ("VIDEO") and CPAVIPlayer1 binds entry 1 ("VIDEO1"),
  // as the tests below check.
  CPTexture* VideoEntry(int index) { return GetTextureManager()->GetVideoEntry(index); }
};

// TextureSide gives the smallest power of two strictly above the value, never less than 2: 256
// gives 512, not 256. VolumeFromSetting maps 1 to 0 and 0 to -7000, and 0.5 gives -437, far from
// the linear midpoint of -3500.
TEST(VideoPlayerSizes, TextureSidesAndVolumes) {
  const struct {
    uint32_t value, side;
  } sides[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {240, 256}, {255, 256}, {256, 512}, {320, 512}};
  for (const auto& c : sides) EXPECT_EQ(CPAVIPlayer::TextureSide(c.value), c.side) << c.value;
  EXPECT_EQ(CPAVIPlayer::VolumeFromSetting(0.5f), -437);
  EXPECT_EQ(CPAVIPlayer::VolumeFromSetting(1.0f), 0);
  EXPECT_EQ(CPAVIPlayer::VolumeFromSetting(0.0f), -7000);
}

TEST_F(VideoPlayer, TextureSizeFollowsTheFilmAndIsKeptForTheSameSize) {
  MakeFilm("a.avi", "testsrc=size=320x240:rate=10:duration=0.3");
  MakeFilm("b.avi", "smptebars=size=320x240:rate=10:duration=0.3");
  MakeFilm("c.avi", "testsrc=size=256x256:rate=10:duration=0.3");
  // A 32-bit screen depth gives an X8R8G8B8 texture, and 16 gives R5G6B5 further down.
  cfg::screenBPP = 32;
  CPSmartPtr<CPAVIPlayer> player = new CPAVIPlayer();
  // Building a player points the global g_pAVIPlayer at it.
  EXPECT_EQ(g_pAVIPlayer, player.Get());
  ASSERT_EQ(player->Open("a.avi", true), S_OK);
  // A 320 x 240 film gets a 512 x 256 texture, and the frame rectangle keeps the film's own 320 x
  // 240.
  EXPECT_EQ(player->GetTextureWidth(), 512u);
  EXPECT_EQ(player->GetTextureHeight(), 256u);
  EXPECT_EQ(player->GetFrameRect().right, 320);
  EXPECT_EQ(player->GetFrameRect().bottom, 240);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(player->GetTexture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Width, 512u);
  EXPECT_EQ(VideoEntry(0)->GetD3DTexture(), player->GetTexture());
  EXPECT_EQ(VideoEntry(0)->GetName(), "VIDEO");

  IDirect3DTexture9* first = player->GetTexture();
  ASSERT_EQ(player->Open("b.avi", true), S_OK);
  // A second film of the same size reuses the same texture.
  EXPECT_EQ(player->GetTexture(), first);

  // A 256 x 256 film needs a 512 x 512 texture because the side must be strictly larger, so the
  // texture is remade and bound into entry 0 again.
  ASSERT_EQ(player->Open("c.avi", true), S_OK);
  EXPECT_EQ(player->GetTextureWidth(), 512u);
  EXPECT_EQ(player->GetTextureHeight(), 512u);
  EXPECT_EQ(VideoEntry(0)->GetD3DTexture(), player->GetTexture());

  // Another screen depth makes a 16-bit texture.
  cfg::screenBPP = 16;
  ASSERT_EQ(player->Open("c.avi", true), S_OK);
  ASSERT_EQ(player->GetTexture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  // Releasing the last pointer and running Collect() clears the global and empties entry 0.
  player = nullptr;
  Collect();
  EXPECT_EQ(g_pAVIPlayer, nullptr);
  // The entry does not keep pointing at the freed texture.
  EXPECT_EQ(VideoEntry(0)->GetD3DTexture(), nullptr);
}

TEST_F(VideoPlayer, AMissingOrBrokenFilmLeavesTheBinding) {
  MakeFilm("a.avi", "testsrc=size=64x48:rate=10:duration=0.3");
  // 3000 bytes of 'x' make a file that exists but is not a film.
  WriteData("Data/Video/junk.avi", std::string(3000, 'x'));
  CPSmartPtr<CPAVIPlayer1> player = new CPAVIPlayer1();
  EXPECT_EQ(g_pAVIPlayer1, player.Get());
  ASSERT_EQ(player->Open("a.avi"), S_OK);
  IDirect3DTexture9* bound = player->GetTexture();
  EXPECT_EQ(VideoEntry(1)->GetD3DTexture(), bound);
  EXPECT_EQ(VideoEntry(1)->GetName(), "VIDEO1");
  // A missing file and an unreadable one fail with different codes, and neither failed open
  // changes the texture bound in entry 1.
  EXPECT_EQ(player->Open("missing.avi"), static_cast<HRESULT>(0x80040216u));
  EXPECT_EQ(player->Open("junk.avi"), static_cast<HRESULT>(0x8004022Fu));
  EXPECT_EQ(VideoEntry(1)->GetD3DTexture(), bound);
  // With no film the task stops at its first update.
  ASSERT_TRUE(player->Start());
  player->Update();
  EXPECT_FALSE(player->IsRunning());
}

TEST_F(VideoPlayer, SoundVolumeComesFromTheSetting) {
  MakeFilm("tone.avi", "testsrc=size=64x48:rate=10:duration=1", true);
  cfg::soundVolume = 0.5f;
  CPSmartPtr<CPAVIPlayer1> player = new CPAVIPlayer1();
  ASSERT_EQ(player->Open("tone.avi"), S_OK);
  // Without an audio device there is no sound to check, so the test is skipped.
  if (!player->HasSound()) GTEST_SKIP() << "no sound output";
  // A setting of 0.5 gives -437, the same value VolumeFromSetting returned above.
  EXPECT_EQ(player->GetVolume(), -437);
  CPSmartPtr<CPAVIPlayer> quiet = new CPAVIPlayer();
  // Opened with true, a CPAVIPlayer reports no sound even though the film has a tone.
  ASSERT_EQ(quiet->Open("tone.avi", true), S_OK);
  EXPECT_FALSE(quiet->HasSound());
}

// The colours of the top bars of ffmpeg's "smptebars", left to right.
constexpr D3DCOLOR kBars[7] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                               0xFFC000C0, 0xFFC00000, 0xFF0000C0};

// Compares the blue, green and red bytes (shifts 0, 8 and 16) and ignores alpha; each channel must
// lie within the tolerance.
bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance) {
  for (int s : {0, 8, 16})
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

TEST_F(VideoPlayer, TheFilmsBarsReachTheTextureAndAQuadDrawnWithIt) {
  MakeFilm("bars.avi", "smptebars=size=320x240:rate=25:duration=1");
  cfg::screenBPP = 32;
  CPSmartPtr<CPAVIPlayer> player = new CPAVIPlayer();
  ASSERT_EQ(player->Open("bars.avi", true), S_OK);
  ASSERT_TRUE(player->Start());
  // 0.04 s is one frame at 25 fps, so three updates move 0.12 s into the one-second film.
  g_FrameDelta = 0.04f;
  for (int i = 0; i < 3; ++i) player->Update();
  EXPECT_TRUE(player->IsRunning());

  // Read the texture back: the bars in the frame rectangle.
  D3DLOCKED_RECT locked{};
  // A null rectangle locks the whole top level. Pitch is in bytes, so dividing it by 4 gives
  // D3DCOLORs per row.
  ASSERT_EQ(player->GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto texel = [&](int x, int y) {
    return static_cast<const D3DCOLOR*>(locked.pBits)[y * (locked.Pitch / 4) + x];
  };
  for (int bar = 0; bar < 7; ++bar) {
    // Samples the middle of each of the 7 bars across the 320-pixel frame, for example bar 0 at x
    // = 22 and bar 6 at x = 297, all on row 40 inside the top bars.
    const int x = static_cast<int>((bar + 0.5) * 320 / 7);
    EXPECT_TRUE(Near(texel(x, 40), kBars[bar], 24)) << "bar " << bar << ": " << std::hex << texel(x, 40);
  }
  player->GetTexture()->UnlockRect(0);

  // A quad textured "video" over the whole 64-pixel screen shows the film in
  // its top-left 40 x 60 pixels (320 / 512 and 240 / 256 of the texture).
  CPSmartPtr<CPMaterial> material = GetMaterialManager()->GetMaterial(0, "interface.fx", {"video"});
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
  device_->BeginScene();
  DrawMaterial(material.Get(), 0, 0, 64, 64, 0xFFFFFFFF);
  device_->EndScene();
  const std::vector<D3DCOLOR> pixels = ReadPixels();
  for (int bar = 0; bar < 7; ++bar) {
    // The same bar centres scaled to the 40-pixel-wide film area: bar 0 at x = 2 and bar 6 at x =
    // 37, on row 10. The wider tolerance of 40 allows for the film being drawn smaller.
    const int x = static_cast<int>((bar + 0.5) * 40 / 7);
    EXPECT_TRUE(Near(pixels[10 * kSize + x], kBars[bar], 40)) << "bar " << bar << ": " << std::hex
                                                              << pixels[10 * kSize + x];
  }

  // Played to its end, the task stops and the texture keeps the last picture.
  g_FrameDelta = 0.5f;
  // At 0.5 s per update, 0.12 + 0.5 + 0.5 passes the one-second end by the second update. The loop
  // stops as soon as the task stops and never runs more than 4 times.
  for (int i = 0; i < 4 && player->IsRunning(); ++i) player->Update();
  EXPECT_FALSE(player->IsRunning());
  EXPECT_TRUE(player->IsEnded());
  // Entry 0 still holds the player's texture after the film ends.
  EXPECT_EQ(VideoEntry(0)->GetD3DTexture(), player->GetTexture());
}

}  // namespace
