// Effects and the effect cache: identity by exact spec, the shared pool,
// the fallbacks and what happens to the cache when effects go.
#include <cstdlib>
#include <cstring>

#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

// tex0, tex1, tex2 and tex4 are declared with no tex3, so collection stops after three handles;
// "float time" gives the time handle.
constexpr const char* kTwoTextures =
    "float time;\ntexture tex0;\ntexture tex1;\ntexture tex2;\ntexture tex4;\n"
    "technique T { pass { Lighting = false; } }\n";
// Three shared parameters and one plain one; there is no light-colour parameter, so the
// kLightColor handle stays null.
constexpr const char* kShared =
    "shared float4x4 g_mViewInv;\nshared float4 g_vLight;\nshared float4 g_vAmbient;\nfloat4 own;\n"
    "technique T { pass { } }\n";
// "Lightning" is not a known render state, so compiling this file fails with the "unknown state"
// message the broken-file tests look for.
constexpr const char* kBroken = "technique T { pass { Lightning = true; } }\n";

using EffectCache = ResourceTest;
using GameEffectCache = GameResourceTest;

TEST_F(EffectCache, TheSameSpecGivesTheSameEffectOthersDoNot) {
  CPEffectManager* effects = GetEffectManager();
  ASSERT_NE(effects, nullptr);
  CPSmartPtr<CPEffect> a = effects->GetEffect("simple.fx");
  CPSmartPtr<CPEffect> b = effects->GetEffect("simple.fx");
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_NE(a->GetD3DXEffect(), nullptr);
  EXPECT_EQ(a->GetDescription(), "CPEffect - simple.fx");
  // Letter case and blanks make other entries (the file itself is found either way).
  CPSmartPtr<CPEffect> upper = effects->GetEffect("SIMPLE.fx");
  CPSmartPtr<CPEffect> blank = effects->GetEffect(" simple.fx");
  EXPECT_NE(upper.Get(), a.Get());
  EXPECT_NE(blank.Get(), a.Get());
  EXPECT_NE(blank.Get(), upper.Get());
  // Each distinct spec string is its own cache entry, so the three requests above leave three
  // entries.
  EXPECT_EQ(effects->GetCachedCount(), 3u);
}

TEST_F(EffectCache, TextureHandlesStopAtTheFirstMissingNumber) {
  WriteData("Data/Effects/four.fx", kTwoTextures);
  CPSmartPtr<CPEffect> effect = GetEffectManager()->GetEffect("four.fx");
  EXPECT_NE(effect->GetTimeHandle(), nullptr);
  EXPECT_EQ(effect->GetTextureHandles().size(), 3u);
  CPSmartPtr<CPEffect> simple = GetEffectManager()->GetEffect("simple.fx");
  EXPECT_EQ(simple->GetTextureHandles().size(), 1u);

  // Three handles and a block of two: two parameters are set, the third keeps its value.
  CPSmartPtr<CPTextureBlock> block = GetTextureManager()->GetTextureBlock({"error.tga", "error.tga,nomip"});
  // The block holds two textures and the effect has three handles, so only the first two
  // parameters change; the third stays null because nothing set it before.
  ID3DXEffect* fx = effect->GetD3DXEffect();
  IDirect3DBaseTexture9* before = nullptr;
  effect->SetTextures(block.Get());
  IDirect3DBaseTexture9* got[3] = {};
  // GetTexture adds a reference to each texture it returns, which is why the loop below releases
  // every non-null result.
  for (int i = 0; i < 3; ++i) fx->GetTexture(effect->GetTextureHandles()[i], &got[i]);
  EXPECT_EQ(got[0], block->GetTexture(0)->GetD3DTexture());
  EXPECT_EQ(got[1], block->GetTexture(1)->GetD3DTexture());
  EXPECT_EQ(got[2], before);
  for (IDirect3DBaseTexture9* t : got)
    if (t) t->Release();
}

TEST_F(EffectCache, SharedEffectsUseThePoolAndTheFirstGivesTheHandles) {
  WriteData("Data/Effects/shared.fx", kShared);
  CPEffectManager* effects = GetEffectManager();
  // This fixture has a pool; the game fixture below has none.
  ASSERT_NE(effects->GetPool(), nullptr);
  EXPECT_EQ(effects->GetSharedEffect(), nullptr);
  CPSmartPtr<CPEffect> plain = effects->GetEffect("shared.fx");
  // A spec without the shared option compiles outside the pool and does not set the shared effect.
  EXPECT_EQ(effects->GetSharedEffect(), nullptr);
  CPSmartPtr<CPEffect> first = effects->GetEffect("shared.fx,shared");
  // The key differs from the spec above it, so a second effect is made, but the option is still
  // recognised after the blank.
  CPSmartPtr<CPEffect> second = effects->GetEffect("shared.fx, shared");  // a blank counts for nothing
  // The option is matched by exact case, so "Shared" gives an effect outside the pool.
  CPSmartPtr<CPEffect> capital = effects->GetEffect("shared.fx,Shared");
  EXPECT_NE(plain.Get(), first.Get());
  EXPECT_NE(first.Get(), second.Get());
  // The first effect compiled into the pool becomes the shared effect, and its parameters supply
  // the shared handles.
  ASSERT_EQ(effects->GetSharedEffect(), first->GetD3DXEffect());
  EXPECT_NE(effects->GetSharedHandle(CPEffectManager::kViewInv), nullptr);
  EXPECT_NE(effects->GetSharedHandle(CPEffectManager::kLight), nullptr);
  EXPECT_EQ(effects->GetSharedHandle(CPEffectManager::kLightColor), nullptr);
  EXPECT_NE(effects->GetSharedHandle(CPEffectManager::kAmbient), nullptr);

  // GetPool adds a reference, so it is released at once; the pointer is only compared, and the
  // manager still holds the pool.
  auto poolOf = [](CPEffect* e) {
    ID3DXEffectPool* pool = nullptr;
    e->GetD3DXEffect()->GetPool(&pool);
    if (pool) pool->Release();
    return pool;
  };
  EXPECT_EQ(poolOf(first.Get()), effects->GetPool());
  EXPECT_EQ(poolOf(second.Get()), effects->GetPool());
  EXPECT_EQ(poolOf(capital.Get()), nullptr);
  EXPECT_EQ(poolOf(plain.Get()), nullptr);

  // A value set through a shared handle reaches every pool effect.
  const D3DXVECTOR4 light(1, 2, 3, 4);
  effects->GetSharedEffect()->SetVector(effects->GetSharedHandle(CPEffectManager::kLight), &light);
  D3DXVECTOR4 seen;
  second->GetD3DXEffect()->GetVector("g_vLight", &seen);
  EXPECT_FLOAT_EQ(seen.z, 3.0f);
  // plain has its own, unshared copy of g_vLight, so the value set through the pool does not reach
  // it and it keeps 0.
  plain->GetD3DXEffect()->GetVector("g_vLight", &seen);
  EXPECT_FLOAT_EQ(seen.z, 0.0f);

  // The shared effect stays usable after its first holder lets it go.
  first = nullptr;
  // Even after its first holder is collected, the shared effect and the value written through it
  // (x = 1) remain.
  Collect();
  EXPECT_NE(effects->GetSharedEffect(), nullptr);
  effects->GetSharedEffect()->GetVector(effects->GetSharedHandle(CPEffectManager::kLight), &seen);
  EXPECT_FLOAT_EQ(seen.x, 1.0f);
}

TEST_F(EffectCache, AMissingFileCompilesSimpleFxWithoutThePool) {
  testing::internal::CaptureStderr();
  // The file is missing, so simple.fx is compiled in its place, without the pool even though the
  // spec asks for it; that is why no shared effect appears.
  CPSmartPtr<CPEffect> effect = GetEffectManager()->GetEffect("nothere.fx,shared");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("nothere.fx cannot be read"), std::string::npos) << log;
  ASSERT_NE(effect->GetD3DXEffect(), nullptr);
  EXPECT_EQ(effect->GetName(), "nothere.fx,shared");
  EXPECT_EQ(effect->GetTextureHandles().size(), 1u);  // simple.fx's tex0
  EXPECT_EQ(GetEffectManager()->GetSharedEffect(), nullptr);
  CPEffect direct;
  testing::internal::CaptureStderr();
  // Load reports success because the fallback compiled, even though the named file could not be
  // read.
  EXPECT_TRUE(direct.Load("nothere.fx"));
  testing::internal::GetCapturedStderr();
}

TEST_F(EffectCache, ABrokenFileGetsTheFallbackUnderItsNameAndLeavesNoEntryBehind) {
  WriteData("Data/Effects/broken.fx", kBroken);
  CPEffectManager* effects = GetEffectManager();
  CPSmartPtr<CPEffect> own = effects->GetEffect("error.fx");
  testing::internal::CaptureStderr();
  // Compiling fails, and the error.fx fallback is handed out under the spec "broken.fx".
  CPSmartPtr<CPEffect> broken = effects->GetEffect("broken.fx");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("DXError if Render\\PEffect on line"), std::string::npos) << log;
  EXPECT_NE(log.find("line 1: unknown state 'Lightning'"), std::string::npos) << log;
  // The fallback is a separate object from the error.fx entry requested directly.
  EXPECT_NE(broken.Get(), own.Get());
  EXPECT_EQ(broken->GetName(), "error.fx");  // the fallback keeps its own name
  ASSERT_NE(broken->GetD3DXEffect(), nullptr);
  EXPECT_EQ(effects->GetEffect("broken.fx").Get(), broken.Get());
  Collect();  // the failed first try goes
  // Two entries remain after collection: the directly requested error.fx and the fallback stored
  // under "broken.fx".
  EXPECT_EQ(effects->GetCachedCount(), 2u);

  // Releasing the fallback takes its own entry out, and nothing else.
  broken = nullptr;
  Collect();
  // Only the fallback's entry goes; the directly requested error.fx stays cached and is returned
  // again.
  EXPECT_EQ(effects->GetCachedCount(), 1u);
  EXPECT_EQ(effects->GetEffect("error.fx").Get(), own.Get());
}

TEST_F(EffectCache, TheFileIsCompiledAgainAfterTheLastRelease) {
  WriteData("Data/Effects/grow.fx", "texture tex0;\ntechnique T { pass { } }\n");
  CPEffectManager* effects = GetEffectManager();
  CPSmartPtr<CPEffect> effect = effects->GetEffect("grow.fx");
  EXPECT_EQ(effect->GetTextureHandles().size(), 1u);
  WriteData("Data/Effects/grow.fx", "texture tex0;\ntexture tex1;\ntechnique T { pass { } }\n");
  // Released but not yet deleted: a request already makes a new one.
  effect = nullptr;
  // The old effect is released but not yet collected; the request still compiles the file again,
  // so the second texture is seen.
  CPSmartPtr<CPEffect> again = effects->GetEffect("grow.fx");
  EXPECT_EQ(again->GetTextureHandles().size(), 2u);
  Collect();
  // Collecting removes the released effect, leaving one entry, and that entry is the new one.
  EXPECT_EQ(effects->GetCachedCount(), 1u);
  EXPECT_EQ(effects->GetEffect("grow.fx").Get(), again.Get());
}

TEST_F(EffectCache, MissingFallbacksGiveAnEffectThatDrawsNothing) {
  WriteData("Data/Effects/broken.fx", kBroken);
  // With both error.fx and simple.fx gone, neither fallback can load.
  RemoveData("Data/Effects/error.fx");
  RemoveData("Data/Effects/simple.fx");
  testing::internal::CaptureStderr();
  CPSmartPtr<CPEffect> effect = GetEffectManager()->GetEffect("broken.fx");
  CPSmartPtr<CPEffect> missing = GetEffectManager()->GetEffect("missing.fx");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("the fallback Data\\Effects\\error.fx does not load either"), std::string::npos) << log;
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->GetD3DXEffect(), nullptr);
  EXPECT_EQ(missing->GetD3DXEffect(), nullptr);
  // These calls are made on an effect whose D3DX effect is null.
  effect->SetTextures(nullptr);
  effect->OnLostDevice();
  effect->OnResetDevice();
  // The effect is still cached under its spec despite drawing nothing.
  EXPECT_EQ(GetEffectManager()->GetEffect("broken.fx").Get(), effect.Get());
}

TEST_F(EffectCache, EffectsFollowTheDeviceLoss) {
  CPSmartPtr<CPEffect> effect = GetEffectManager()->GetEffect("simple.fx");
  ID3DXEffect* fx = effect->GetD3DXEffect();
  UINT passes = 0;
  LoseAllDeviceResources();
  // While the device is lost the effect cannot begin; the reset broadcast makes it usable again.
  EXPECT_EQ(fx->Begin(&passes, 0), D3DERR_INVALIDCALL);
  ResetAllDeviceResources();
  EXPECT_EQ(fx->Begin(&passes, 0), D3D_OK);
  fx->End();
}

TEST_F(GameEffectCache, TheWholeSpecIsTheFileAndSimpleFxTheFallback) {
  WriteData("Data/Effects/broken.fx", kBroken);
  CPEffectManager* effects = GetEffectManager();
  // The game fixture has no pool.
  EXPECT_EQ(effects->GetPool(), nullptr);
  testing::internal::CaptureStderr();
  // Here the whole spec is taken as the file name: "simple.fx,shared" is not a readable file, so
  // simple.fx is compiled in its place and no shared effect results.
  CPSmartPtr<CPEffect> comma = effects->GetEffect("simple.fx,shared");
  CPSmartPtr<CPEffect> broken = effects->GetEffect("broken.fx");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(comma->GetD3DXEffect(), nullptr);  // "simple.fx,shared" is not read: simple.fx stands in
  EXPECT_EQ(comma->GetName(), "simple.fx,shared");
  // In this fixture simple.fx, not error.fx, stands in for a file that fails to compile.
  EXPECT_EQ(broken->GetName(), "simple.fx");
  EXPECT_EQ(effects->GetSharedEffect(), nullptr);
}

// Every demo effect compiles here and has a technique that runs.
TEST_F(EffectCache, TheDemoEffectsCompile) {
  for (const char* name : {"simple.fx", "error.fx", "interface.fx"}) {
    SCOPED_TRACE(name);
    // The effect is compiled directly from the demo source, without going through the manager.
    const std::string text = SourceData(std::string("Effects/") + name);
    ASSERT_FALSE(text.empty());
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device_, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                               nullptr, &effect, &errors),
              D3D_OK);
    // The message is only streamed when the check fails, that is, when errors is non-null, so the
    // buffer is never read through a null pointer.
    EXPECT_EQ(errors, nullptr) << static_cast<const char*>(errors->GetBufferPointer());
    if (errors) errors->Release();
    D3DXHANDLE technique = nullptr;
    EXPECT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
    // The first valid technique must be technique 0, so the effect renders with its first
    // technique.
    EXPECT_EQ(technique, effect->GetTechnique(0));
    effect->Release();
  }
}

TEST_F(EffectCache, ErrorFxDrawsAMagentaAndBlackChecker) {
  CPSmartPtr<CPMaterial> material = GetMaterialManager()->GetMaterial(0, "error.fx", {});
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
  device_->BeginScene();
  DrawMaterial(material.Get(), 0, 0, 32, 32, 0xFFFFFFFF);
  device_->EndScene();
  const std::vector<D3DCOLOR> pixels = ReadPixels();
  // Indices are row * kSize + column; (4,4) and (12,12) fall on magenta squares, (12,4) on black,
  // so the checker squares are 8 pixels.
  EXPECT_EQ(pixels[4 * kSize + 4], 0xFFFF00FFu);
  EXPECT_EQ(pixels[4 * kSize + 12], 0xFF000000u);
  EXPECT_EQ(pixels[12 * kSize + 12], 0xFFFF00FFu);
  // (40,40) is outside the 32-pixel square, so it shows the grey clear colour.
  EXPECT_EQ(pixels[40 * kSize + 40], 0xFF808080u);
}

TEST_F(EffectCache, SimpleFxIsTexturedVertexColouredAndLit) {
  CPSmartPtr<CPMaterial> material = GetMaterialManager()->GetMaterial(0, "simple.fx", {"error.tga"});
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 0, 0, 1};
  light.Direction = {0, 0, 1};  // along the view, onto the square's front
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  // A black ambient means only the red light adds colour, so texels that are black stay black.
  device_->SetRenderState(D3DRS_AMBIENT, 0xFF000000);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
  device_->BeginScene();
  // Texture squares of 8 pixels on a 64-pixel square: magenta and black;
  // times a yellow vertex colour lit red: red and black.
  DrawMaterial(material.Get(), 0, 0, 64, 64, 0xFFFFFF00);
  device_->EndScene();
  const std::vector<D3DCOLOR> pixels = ReadPixels();
  // Checks each of the four 8-bit channels for a difference of at most 3.
  auto near = [](D3DCOLOR a, D3DCOLOR b) {
    for (int s : {0, 8, 16, 24})
      if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 3) return false;
    return true;
  };
  EXPECT_TRUE(near(pixels[4 * kSize + 4], 0xFFFF0000)) << std::hex << pixels[4 * kSize + 4];
  EXPECT_TRUE(near(pixels[4 * kSize + 12], 0xFF000000)) << std::hex << pixels[4 * kSize + 12];
}

}  // namespace
}  // namespace rendertest
