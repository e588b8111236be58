// CPRender: the renderer. One kernel task (priority 10000 in the game, so it
// runs last in every pass) that owns the Direct3D device and draws one frame
// per pass: the render blocks' geometry by render layer (ascending key), by
// effect and by material, the collision boxes and debug lines, the
// statistics line and the fade, then presents.
//
// One renderer exists at a time: the constructor stores it in g_pRender and
// the destructor clears it. The launcher never creates one, so its callers
// find g_pRender null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/PObb.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"
#include "engine/kernel/PTask.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Font.h"

class CPEffect;
class CPGameObject;
class CPIVBlock;
class CPMaterial;
class CPSkyScape;
class CPTextureBlock;

// A full-screen mode found at start (only listed to the log).
struct SPDisplayMode {
  int32_t height = 0;
  int32_t width = 0;
  gfx::D3DFORMAT format = 0;
  int32_t bpp = 0;
};

// What the layer records share: the frame they were last drawn in, how many
// registrations keep them, their owner, and the hook run when they are
// dropped.
struct SPLayerEntry {
  virtual ~SPLayerEntry() = default;
  virtual void OnDrop() {}

  int32_t drawnFrame = -1;
  int32_t count = 0;
  void* owner = nullptr;
};

// The first material registered for one texture block under one effect of
// one layer. Dropping the entry clears the material's registered flag.
struct SPLayerMaterial : SPLayerEntry {
  ~SPLayerMaterial() override { OnDrop(); }
  void OnDrop() override;

  CPSmartPtr<CPTextureBlock> textures;
  CPSmartPtr<CPMaterial> material;
};

// One effect of a layer and its materials, by texture block (in the order
// they were registered).
struct SPLayerEffect : SPLayerEntry {
  CPSmartPtr<CPEffect> effect;
  std::vector<std::unique_ptr<SPLayerMaterial>> materials;

  SPLayerMaterial* Find(const CPTextureBlock* textures) const;
};

// A render layer: an optional camera and the effects with geometry to draw
// (in the order they were registered).
struct SPRenderLayer : SPLayerEntry {
  int32_t key = 0;
  CPSmartPtr<CPBaseCamera> camera;
  // The launcher draws the layer's geometry with this world transform when
  // it is set.
  bool hasTransform = false;
  gfx::D3DXMATRIX transform;
  std::vector<std::unique_ptr<SPLayerEffect>> effects;

  SPLayerEffect* Find(const CPEffect* effect) const;
};

// The 28-byte pre-transformed vertex (format 0x144) of the fade and the
// loading screen.
struct SPScreenVertex {
  float x, y, z, rhw;
  gfx::D3DCOLOR colour;
  float u, v;
};
static_assert(sizeof(SPScreenVertex) == 28);

// A named static mesh in device buffers (the launcher's baked parts), with
// copies of what was written. A record whose buffers could not be made or
// filled keeps null buffers and draws nothing.
struct SPCachedMesh {
  ~SPCachedMesh();
  gfx::IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  gfx::IDirect3DIndexBuffer9* indexBuffer = nullptr;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  std::vector<SPVertex> vertices;
  std::vector<uint16_t> indices;
};

// The ground triangles under a box, as the racing world's physics finds
// them: triangle numbers into the world's ground mesh (vertex positions and
// three vertex numbers per triangle).
struct SPGroundQuery {
  static constexpr int32_t kMaxTriangles = 1000;
  int32_t triangles[kMaxTriangles] = {};
  int32_t count = 0;
  const gfx::D3DXVECTOR3* vertices = nullptr;
  int32_t vertexCount = 0;
  const int32_t* indices = nullptr;
  int32_t indexCount = 0;
};

class CPRender;
extern CPRender* g_pRender;
inline CPRender* GetRender() {
  return g_pRender;
}

class CPRender : public CPTask {
 public:
  static constexpr int kMaxLights = 30;
  static constexpr int32_t kFadeScale = 256;
  // The game's screen camera layer (the launcher's engine uses 195).
  static constexpr int32_t kScreenLayer = 200;
  static constexpr int32_t kLauncherScreenLayer = 195;
  static constexpr int32_t kPriority = 10000;
  // The game's scene ambient light; the launcher's engine starts with it
  // too, until its sky sets one.
  static constexpr gfx::D3DCOLOR kGameAmbient = 0xFF787878;

  // Priority 5000 (the creator sets 10000), no fade, empty lists; stores
  // g_pRender and creates the Direct3D object.
  CPRender();
  // Releases the blocks, layers, boxes and the render block; clears
  // g_pRender. The device objects are released by Stop.
  ~CPRender() override;

  int GetSize() const override { return static_cast<int>(sizeof(CPRender)); }
  std::string GetDescription() const override { return "CPRender"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  // Creates the device, the statistics font and the render block and sets
  // the default states; false (the kernel refuses the task) when the device
  // cannot be created.
  bool Start() override;
  // Releases the font, the device and the Direct3D object that exist.
  void Stop() override;
  // One frame.
  void Update() override;
  void OnSuspend() override {}
  void OnResume() override {}

  // Fills the presentation parameters from the settings (windowed, or full
  // screen with the back-buffer format search and the display-mode list
  // logged) and creates the device on the kernel's main window (offscreen
  // when there is none).
  gfx::HRESULT CreateDevice();
  // Tells every device resource that the device is lost, resets it with the
  // kept presentation parameters and, when that worked, tells them it is
  // back and sets the default states. A failed reset drops the frame's
  // lists and leaves the frames skipped until a reset succeeds.
  void ResetDevice();
  // The transforms, states and material every frame starts from, and a new
  // screen camera (pixels, y down) in the screen layer.
  void SetDefaultStates();
  // 1 shows the scene unchanged, 0 covers it with black; clamped.
  void SetFade(float visible);

  // The layer with this key (created when missing) gains a registration
  // and this camera (null: the current transforms stay).
  void AddToLayer(int32_t key, CPSmartPtr<CPBaseCamera> camera);
  // Files a material that received its first block of the frame under its
  // layer, effect and texture block.
  void AddMaterial(CPMaterial* material);
  // One indexed draw of a written geometry block.
  void DrawBlock(CPIVBlock* block);
  // The renderer's own block, filled by the scene during the pass.
  CPSmartPtr<CPRenderBlock> GetRenderBlock() const { return m_pRenderBlock; }
  // The launcher's static block: the racing level merges its static meshes
  // into its buffer ring once (MergeObjectTree between a Lock and an Unlock
  // of the ring). A merged mesh handed to the frame block is then drawn
  // from the ring: only its indices are written each frame. Null in the
  // game or without a device.
  CPSmartPtr<CPRenderBlock> GetStaticBlock() const { return m_pStaticBlock; }
  // Forgets the static geometry (a new, empty static block).
  void ClearStaticBlock();
  // Pending until the next frame's flush.
  void AddRenderBlock(CPSmartPtr<CPRenderBlock> block);
  // A collision box to outline in this frame.
  void AddBox(CPSmartPtr<CPObb> box);
  // A debug line for the next frame (drawn with layer 10 under the first camera).
  void DrawLine(gfx::D3DCOLOR color, const gfx::D3DXVECTOR3& from, const gfx::D3DXVECTOR3& to);
  // Copies the light into the next free entry; false with 30 set already.
  bool AddLight(const gfx::D3DLIGHT9& light);
  // Replaces the level's sky with the one described by "skyscape<number>.txt".
  void SetSky(int number);
  // The sky set last, or null.
  CPSkyScape* GetSky() const { return m_pSky.get(); }

  // The launcher's engine: the scene's ambient light (the colour and its
  // channels as floats) and fog colour, kept for the default states and set
  // on the device at once.
  void SetAmbient(gfx::D3DCOLOR colour, float r, float g, float b);
  void SetFogColour(gfx::D3DCOLOR colour);
  // Above 0, the launcher's default states filter sampler 0 anisotropically
  // with this share of the device's maximum; 0 keeps linear filtering.
  void SetAnisotropyFactor(float factor) { m_fAnisotropyFactor = factor; }
  gfx::D3DCOLOR GetAmbientColour() const { return m_AmbientColour; }
  const gfx::D3DXVECTOR4& GetAmbientVector() const { return m_AmbientVector; }
  gfx::D3DCOLOR GetFogColour() const { return m_FogColour; }
  int32_t GetMaxAnisotropy() const { return m_nMaxAnisotropy; }

  gfx::IDirect3D9* GetDirect3D() const { return m_pD3D; }
  gfx::IDirect3DDevice9* GetDevice() const { return m_pDevice; }
  const gfx::D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_PresentParams; }
  const std::vector<SPDisplayMode>& GetDisplayModes() const { return m_DisplayModes; }
  gfx::D3DFORMAT GetFormat16() const { return m_Format16; }
  gfx::D3DFORMAT GetFormat32() const { return m_Format32; }
  const std::map<int32_t, std::unique_ptr<SPRenderLayer>>& GetLayers() const { return m_Layers; }
  SPRenderLayer* FindLayer(int32_t key) const;
  const char* GetModeText() const { return m_ModeText; }
  const char* GetStatisticsText() const { return m_StatText; }
  int32_t GetDrawCalls() const { return m_nDrawCalls; }
  int32_t GetIndicesDrawn() const { return m_nIndicesDrawn; }
  float GetFadeLevel() const { return m_fFadeLevel; }
  size_t GetBoxCount() const { return m_Boxes.size(); }
  size_t GetLineVertexCount() const { return m_LineVertices.size(); }
  size_t GetPendingBlockCount() const { return m_PendingBlocks.size(); }

  // ---- the launcher's scene services ----

  // Objects the level quadtree handed to the frame block; the racing
  // world reads and resets it.
  void AddObjectsDrawn(int32_t count) { m_nObjectsDrawn += count; }
  int32_t GetObjectsDrawn() const { return m_nObjectsDrawn; }
  void ResetObjectsDrawn() { m_nObjectsDrawn = 0; }

  // The point's screen position (pixels, y down; z 0) under the current
  // camera's view-projection. A point with w = 0 has none and is put far
  // off the screen.
  gfx::D3DXVECTOR3* WorldToScreen(gfx::D3DXVECTOR3* out, const gfx::D3DXVECTOR3* world) const;
  void SetViewProjection(const gfx::D3DXMATRIX& viewProjection) { m_ViewProjection = viewProjection; }
  const gfx::D3DXMATRIX& GetViewProjection() const { return m_ViewProjection; }
  // The layer (created when missing) gains a registration and draws with
  // the transform.
  void SetLayerTransform(const gfx::D3DXMATRIX* transform, int32_t key);
  // Sets and enables the submitted lights, disables the rest and empties
  // the list; the last directional one is kept.
  void ApplyLights();
  const gfx::D3DLIGHT9& GetDirectionalLight() const { return m_DirectionalLight; }
  // The cached mesh of that name (case ignored), made from the vertices and
  // indices when it is not cached yet.
  std::shared_ptr<SPCachedMesh> GetMesh(const std::string& name, const SPVertex* vertices, const uint16_t* indices,
                        int32_t vertexCount, int32_t indexCount);
  // Also forgets the static geometry: both belong to the level that stops.
  // Parts that still hold a record keep it until they go.
  void ClearMeshCache();
  size_t GetMeshCacheSize() const { return m_MeshCache.size(); }
  // How many cached meshes were made so far.
  int32_t GetMeshesMade() const { return m_nMeshesMade; }
  // Lays the decal object's mesh onto the listed ground triangles under its
  // box placed by the matrix (at most 1000; a triangle listed twice and one
  // outside the ground mesh are skipped). A footprint with no basis leaves
  // the mesh as it was.
  void AddBoxDecal(CPSmartPtr<CPGameObject> decal, const gfx::D3DXMATRIX* matrix,
                   const SPGroundQuery& ground);
  // The footprint's basis (origin, u, v in the ground plane) widened to
  // reach the far point, and its inverse; false when no basis can be made.
  static bool FitDecalBasis(gfx::D3DXVECTOR2& origin, gfx::D3DXVECTOR2& u, gfx::D3DXVECTOR2& v,
                            const gfx::D3DXVECTOR2& farPoint, gfx::D3DXMATRIX* inverse);
  // Layer 16, "shadow.fx", made once from the material cache.
  CPSmartPtr<CPMaterial> GetShadowMaterial();
  // One frame of its own: the picture "data\textures\back2.jpg" over the
  // screen and a bar of "load.tga" segments, progress x 10.24 pixels wide at
  // rows 758 to 768; presented at once. The pictures are read once.
  void DrawLoadingScreen(int progress);
  gfx::IDirect3DTexture9* GetLoadingBackground() const { return m_pLoadingBackground; }
  gfx::IDirect3DTexture9* GetLoadingProgress() const { return m_pLoadingProgress; }

  // ---- the racing game's screen blurs (kept for the frame; not drawn yet) ----

  // 0 switches the motion blur off with strength 0; any other value
  // switches it on with that strength.
  void SetMotionBlur(float strength);
  void SetMotionBlurAlpha(uint8_t alpha) { m_MotionBlurAlpha = alpha; }
  bool IsMotionBlurOn() const { return m_nMotionBlur != 0; }
  float GetMotionBlurStrength() const { return m_fMotionBlur; }
  uint8_t GetMotionBlurAlpha() const { return m_MotionBlurAlpha; }
  // Points every direction of the radial-blur grid away from the centre
  // (screen width / 2, (v + 1) x screen height / 2); nothing while the
  // setting "blur" is 0. The grid is laid over the screen size of the call.
  void SetBlurCentre(float v);
  struct SPBlurGrid {
    static constexpr int32_t kColumns = 16;
    static constexpr int32_t kRows = 12;
    int32_t columns = 0;
    int32_t rows = 0;
    // (columns + 1) x (rows + 1) screen points, row by row, and the unit
    // direction of each from the centre (0 at the centre itself).
    std::vector<gfx::D3DXVECTOR2> points;
    std::vector<gfx::D3DXVECTOR2> directions;
  };
  const SPBlurGrid& GetBlurGrid() const { return m_BlurGrid; }
  // The radial blur's strength and the light coefficient the racing
  // scripts set.
  void SetRadialBlur(float strength) { m_fRadialBlur = strength; }
  float GetRadialBlur() const { return m_fRadialBlur; }
  void SetLightCoefficient(float coefficient) { m_fLightCoefficient = coefficient; }
  float GetLightCoefficient() const { return m_fLightCoefficient; }

  // Written directly by the light submitters.
  gfx::D3DLIGHT9 lights[kMaxLights] = {};
  int32_t lightCount = 0;

 private:
  SPRenderLayer& GetLayer(int32_t key);
  void ListDisplayModes();
  void DrawLayers();
  void DrawEffect(SPRenderLayer& layer, SPLayerEffect& entry);
  void DrawBoxes();
  void DrawLines();
  void DrawFade();
  void DropFrameLists();

  std::vector<CPSmartPtr<CPRenderBlock>> m_PendingBlocks;
  gfx::IDirect3DVertexBuffer9* m_pBoundVertices = nullptr;
  gfx::IDirect3DIndexBuffer9* m_pBoundIndices = nullptr;
  gfx::D3DPRESENT_PARAMETERS m_PresentParams = {};
  gfx::IDirect3D9* m_pD3D = nullptr;
  gfx::IDirect3DDevice9* m_pDevice = nullptr;
  std::vector<SPDisplayMode> m_DisplayModes;
  gfx::D3DFORMAT m_Format16 = 0;
  gfx::D3DFORMAT m_Format32 = 0;
  uint32_t m_nBehaviourFlags = 32;  // software vertex processing
  std::map<int32_t, std::unique_ptr<SPRenderLayer>> m_Layers;
  char m_ModeText[100] = {};
  float m_fFramesCounted = 0.0f;
  double m_dSecondsCounted = 0.0;
  gfx::ID3DXFont* m_pFont = nullptr;
  char m_StatText[100] = {};
  int32_t m_nStatTextLength = 0;
  gfx::RECT m_StatRect = {20, 0, 1000, 600};
  int32_t m_nIndicesDrawn = 0;
  int32_t m_nDrawCalls = 0;
  std::vector<CPSmartPtr<CPObb>> m_Boxes;
  float m_fFadeLevel = static_cast<float>(kFadeScale);
  CPSmartPtr<CPRenderBlock> m_pRenderBlock;
  int32_t m_nFadeScale = kFadeScale;
  bool m_bLinesPending = false;
  std::vector<SPVertex> m_LineVertices;
  int32_t m_nMaxAnisotropy = 1;  // the device's, read when it is made
  float m_fAnisotropyFactor = 0.0f;
  struct SPSkyDeleter {
    void operator()(CPSkyScape* sky) const;
  };
  // Released with the device: it holds device objects.
  std::unique_ptr<CPSkyScape, SPSkyDeleter> m_pSky;

  // The launcher's.
  void ReleaseLauncherResources();
  // The sky of the frame, under the scene camera; true when its sun applied
  // the frame's lights.
  bool DrawSky();
  void FlushPendingBlocks();
  // The layer's world transform (identity without one), also for the baked
  // parts drawn under it.
  void SetLayerWorld(const SPRenderLayer& layer);
  // The block's baked parts from their cached meshes, each at its owner's
  // place.
  void DrawBakedParts(CPIVBlock* block);
  gfx::D3DXMATRIX m_LayerWorld{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gfx::IDirect3DTexture9* LoadLoadingTexture(const char* name);

  CPSmartPtr<CPRenderBlock> m_pStaticBlock;
  int32_t m_nObjectsDrawn = 0;
  std::unordered_map<std::string, std::shared_ptr<SPCachedMesh>> m_MeshCache;
  int32_t m_nMeshesMade = 0;
  gfx::D3DCOLOR m_AmbientColour = kGameAmbient;
  gfx::D3DXVECTOR4 m_AmbientVector{120.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f};
  gfx::D3DXMATRIX m_ViewProjection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gfx::D3DLIGHT9 m_DirectionalLight = {};
  gfx::IDirect3DTexture9* m_pLoadingBackground = nullptr;
  gfx::IDirect3DTexture9* m_pLoadingProgress = nullptr;
  gfx::D3DCOLOR m_FogColour = 0xFF000000;
  CPSmartPtr<CPMaterial> m_pShadowMaterial;
  int32_t m_nMotionBlur = 0;
  float m_fMotionBlur = 0.0f;
  uint8_t m_MotionBlurAlpha = 255;
  SPBlurGrid m_BlurGrid;
  float m_fRadialBlur = 0.0f;
  float m_fLightCoefficient = 0.0f;
};
