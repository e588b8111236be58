// Textures, the texture cache and texture blocks.
#include "engine/render/PTextureBlock.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

using TextureCache = ResourceTest;
using GameTextureCache = GameResourceTest;

// Gives the mip level count of the 2D texture, or 0 when the texture has none, as with a cube
// texture or a fallback without a picture.
DWORD Levels(CPTexture* t) {
  return t->GetD3DTexture() ? t->GetD3DTexture()->GetLevelCount() : 0;
}

// The cache is keyed by the whole spec string, so the same spec returns the same object and each
// comma option set makes its own entry.
TEST_F(TextureCache, TheSameSpecGivesTheSameTextureOptionsMakeOthers) {
  CPTextureManager* textures = GetTextureManager();
  ASSERT_NE(textures, nullptr);
  CPSmartPtr<CPTexture> a = textures->GetTexture("error.tga");
  EXPECT_EQ(textures->GetTexture("error.tga").Get(), a.Get());
  EXPECT_EQ(a->GetDescription(), "CPTexture - error.tga");
  EXPECT_EQ(a->GetWidth(), 64u);
  EXPECT_EQ(a->GetHeight(), 64u);
  // The 64 x 64 picture gives a full chain of 7 levels: 64, 32, 16, 8, 4, 2 and 1.
  EXPECT_EQ(Levels(a.Get()), 7u);
  CPSmartPtr<CPTexture> nomip = textures->GetTexture("error.tga,nomip");
  EXPECT_NE(nomip.Get(), a.Get());
  EXPECT_EQ(Levels(nomip.Get()), 1u);
  // Option words count only in their own letter case.
  CPSmartPtr<CPTexture> capital = textures->GetTexture("error.tga,NoMip");
  EXPECT_EQ(Levels(capital.Get()), 7u);
  // A cube spec fills only the cube slot, leaving the 2D texture null, and the base texture then
  // points at the cube.
  CPSmartPtr<CPTexture> cube = textures->GetTexture("error.tga,cube,nomip");
  EXPECT_TRUE(cube->IsCube());
  EXPECT_EQ(cube->GetD3DTexture(), nullptr);
  ASSERT_NE(cube->GetCubeTexture(), nullptr);
  EXPECT_EQ(cube->GetCubeTexture()->GetLevelCount(), 1u);
  EXPECT_EQ(cube->GetBaseTexture(), cube->GetCubeTexture());
  EXPECT_EQ(cube->GetWidth(), 64u);
}

// In the launcher, a spec whose loose file is missing is read from the JPEG of the same stem, and
// the texture keeps the asked spec as its name.
TEST_F(TextureCache, TheLauncherReadsTheJpegOfAMissingLooseFile) {
  // Only a JPEG of the name: it is read, with the options asked for.
  WriteData("Data/Textures/pic.jpg",
            SourceData("Textures/error.tga"));  // a TGA under a jpg name reads all the same
  CPSmartPtr<CPTexture> pic = GetTextureManager()->GetTexture("pic.tga,nomip");
  ASSERT_NE(pic->GetD3DTexture(), nullptr);
  EXPECT_EQ(pic->GetName(), "pic.tga,nomip");
  EXPECT_EQ(pic->GetWidth(), 64u);
  // The nomip option still applies to the JPEG, so it gets a single level.
  EXPECT_EQ(Levels(pic.Get()), 1u);
  // A loose file of the asked name wins over the JPEG.
  WriteData("Data/Textures/both.tga", SolidTga(4, 4, 0xFF00FF00));
  WriteData("Data/Textures/both.jpg", SourceData("Textures/error.tga"));
  CPSmartPtr<CPTexture> both = GetTextureManager()->GetTexture("both.tga");
  // A width of 4 comes from the 4 x 4 TGA, not the 64-wide picture under the jpg name.
  EXPECT_EQ(both->GetWidth(), 4u);
}

TEST_F(TextureCache, AMissingTextureIsErrorTgaCachedUnderTheAskedSpec) {
  CPTextureManager* textures = GetTextureManager();
  CPSmartPtr<CPTexture> own = textures->GetTexture("error.tga");
  testing::internal::CaptureStderr();
  CPSmartPtr<CPTexture> missing = textures->GetTexture("missing.tga");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("\"missing.tga\" cannot be loaded"), std::string::npos) << log;
  EXPECT_NE(missing.Get(), own.Get());
  // The fallback is a separate object named after error.tga, not the cached error.tga texture
  // itself.
  EXPECT_EQ(missing->GetName(), "error.tga");
  EXPECT_NE(missing->GetD3DTexture(), nullptr);
  // A second request hits the entry made under "missing.tga" and does not load again.
  EXPECT_EQ(textures->GetTexture("missing.tga").Get(), missing.Get());
  // Pending deletions are flushed first, so the count taken next changes only through the release
  // below.
  Collect();
  const size_t cached = textures->GetCachedCount();
  // Its release removes the entry it is cached under, not "error.tga".
  missing = nullptr;
  Collect();
  EXPECT_EQ(textures->GetCachedCount(), cached - 1);
  // The own error.tga entry survives the fallback's removal.
  EXPECT_EQ(textures->GetTexture("error.tga").Get(), own.Get());
}

// With error.tga deleted from the data folder, the fallback object still exists but has neither a
// 2D nor a base texture.
TEST_F(TextureCache, WithoutErrorTgaATextureHasNoPicture) {
  RemoveData("Data/Textures/error.tga");
  testing::internal::CaptureStderr();
  CPSmartPtr<CPTexture> missing = GetTextureManager()->GetTexture("missing.tga");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("error.tga does not load either"), std::string::npos) << log;
  EXPECT_EQ(missing->GetD3DTexture(), nullptr);
  EXPECT_EQ(missing->GetBaseTexture(), nullptr);
}

// Bytes that are not a TGA fail the load, which is logged, and the texture is replaced by the
// error.tga fallback.
TEST_F(TextureCache, ABrokenPictureIsReportedAndReplaced) {
  WriteData("Data/Textures/bad.tga", "not a picture at all");
  testing::internal::CaptureStderr();
  CPSmartPtr<CPTexture> bad = GetTextureManager()->GetTexture("bad.tga");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("DXError if Render\\PTexture on line"), std::string::npos) << log;
  EXPECT_EQ(bad->GetName(), "error.tga");
}

// With texlod 2, a mipmapped texture starts at level 2, while a nomip texture has only level 0 to
// use.
TEST_F(TextureCache, TexLodSkipsTheMostDetailedLevels) {
  cfg::texlod = 2;
  EXPECT_EQ(GetTextureManager()->GetTexture("error.tga")->GetD3DTexture()->GetLOD(), 2u);
  EXPECT_EQ(GetTextureManager()->GetTexture("error.tga,nomip")->GetD3DTexture()->GetLOD(), 0u);
  // A negative texlod leaves textures made after it at LOD 0.
  cfg::texlod = -1;
  EXPECT_EQ(GetTextureManager()->GetTexture("error.tga,cube")->GetCubeTexture()->GetLOD(), 0u);
  CPSmartPtr<CPTexture> plain = GetTextureManager()->GetTexture(" error.tga");
  EXPECT_EQ(plain->GetD3DTexture()->GetLOD(), 0u);
}

// A "video" texture has no picture until a frame is attached, and the entry outlives its last
// smart pointer; the lookup matches only that exact lower-case word.
TEST_F(TextureCache, TheVideoTexturesArePermanentAndCaseSensitive) {
  CPTextureManager* textures = GetTextureManager();
  CPSmartPtr<CPTexture> video = textures->GetTexture("video");
  EXPECT_EQ(video->GetD3DTexture(), nullptr);
  IDirect3DTexture9* frame = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &frame, nullptr), D3D_OK);
  video->SetVideoTexture(frame, "VIDEO");
  // Releasing and collecting here shows the entry is not dropped: the next lookup returns the
  // attached frame.
  video = nullptr;
  Collect();
  CPSmartPtr<CPTexture> again = textures->GetTexture("video");
  EXPECT_EQ(again->GetD3DTexture(), frame);
  EXPECT_EQ(again->GetName(), "VIDEO");
  EXPECT_NE(textures->GetTexture("video1")->GetName(), "VIDEO");
  testing::internal::CaptureStderr();
  CPSmartPtr<CPTexture> upper = textures->GetTexture("VIDEO");
  // The upper-case name is treated as a missing file, so its fallback message is captured and
  // ignored.
  testing::internal::GetCapturedStderr();
  EXPECT_NE(upper.Get(), again.Get());
  EXPECT_EQ(upper->GetName(), "error.tga");
  // The frame texture stays the player's.
  again = nullptr;
  upper = nullptr;
  manager_.reset();
  Collect();
  // Once the textures and the material cache are gone, the count reaching 0 shows the engine holds
  // no reference to frame.
  EXPECT_EQ(frame->Release(), 0u);
}

// In the game program, option words and the video name are not parsed, so each spec is looked up
// as a file name and falls back.
TEST_F(GameTextureCache, NoOptionsNoJpegNoVideo) {
  CPTextureManager* textures = GetTextureManager();
  testing::internal::CaptureStderr();
  CPSmartPtr<CPTexture> options = textures->GetTexture("error.tga,nomip");
  CPSmartPtr<CPTexture> video = textures->GetTexture("video");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(options->GetName(), "error.tga");  // the whole spec is no file: the fallback
  EXPECT_EQ(video->GetName(), "error.tga");
  CPSmartPtr<CPTexture> plain = textures->GetTexture("error.tga");
  EXPECT_EQ(Levels(plain.Get()), 7u);
  EXPECT_EQ(plain->GetWidth(), 0u);  // the game keeps no size
}

// Blocks are cached per ordered name list: the same list shares a block, while reordered names
// make another block that reuses the same cached textures.
TEST_F(TextureCache, BlocksAreSharedPerOrderedList) {
  CPTextureManager* textures = GetTextureManager();
  WriteData("Data/Textures/green.tga", SolidTga(4, 4, 0xFF00FF00));
  CPSmartPtr<CPTextureBlock> ab = textures->GetTextureBlock({"error.tga", "green.tga"});
  EXPECT_EQ(textures->GetTextureBlock({"error.tga", "green.tga"}).Get(), ab.Get());
  CPSmartPtr<CPTextureBlock> ba = textures->GetTextureBlock({"green.tga", "error.tga"});
  EXPECT_NE(ba.Get(), ab.Get());
  EXPECT_EQ(ab->GetCount(), 2);
  EXPECT_EQ(ab->GetTexture(1), ba->GetTexture(0));
  // An index past the count gives null rather than failing.
  EXPECT_EQ(ab->GetTexture(2), nullptr);
  EXPECT_EQ(ab->GetDescription(), "CPTextureBlock");

  // An empty list also yields one cached block, with a count of 0.
  CPSmartPtr<CPTextureBlock> empty = textures->GetTextureBlock({});
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_EQ(textures->GetTextureBlock({}).Get(), empty.Get());

  testing::internal::CaptureStderr();
  CPSmartPtr<CPTextureBlock> missing = textures->GetTextureBlock({"missing.tga", "missing.tga"});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing->GetTexture(0)->GetName(), "error.tga");
  // Both missing names resolve through the texture cache to the single fallback cached under
  // "missing.tga".
  EXPECT_EQ(missing->GetTexture(0), missing->GetTexture(1));
  EXPECT_EQ(textures->GetTextureBlock({"missing.tga", "missing.tga"}).Get(), missing.Get());

  // After its final release the block leaves the list and lets its textures go.
  CPTexture* green = ab->GetTexture(1);
  // The reference count is taken before the release, so the drop of exactly one is the reference
  // the block held on green.
  const int refs = green->GetRefCount();
  const size_t blocks = textures->GetBlockCount();
  ab = nullptr;
  Collect();
  EXPECT_EQ(textures->GetBlockCount(), blocks - 1);
  EXPECT_EQ(green->GetRefCount(), refs - 1);
}

}  // namespace
}  // namespace rendertest
