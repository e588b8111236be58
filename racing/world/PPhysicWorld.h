// The racing level's collision world: the physics kit's simulator in which
// every car and physical level object lives, the answers to the simulator's
// two callbacks (collision reports: impacts, sparks and the "slam" sound;
// and the level triangles near a moving body, from the road grid), and the
// road grid itself.
//
// One world exists per loaded level: the level's loader makes it and it is
// released with the level, releasing the simulator. Between levels
// g_pPhysicWorld is null. The world is a kernel task whose update advances
// the simulator by the frame time. The z axis is up.
//
// Kit handles live only as long as the simulator, so the world keeps track
// of who holds them: when it dies it empties the bodies' holders and the
// cars' body handles, and a holder or car that dies first lets go of its
// body (out of the simulation, no user value, no controller call).
//
// The road grid: the level's road-collision mesh as plain vertex and triangle arrays in world
// coordinates (the layouts the physics kit's terrain query and the decal
// cutter read), and a 2D grid of 4-unit cells over the x-y plane listing the
// triangles that overlap each cell, so that the terrain query and the ground
// height touch only a few cells.
//
// The grid's lower corner is the smallest coordinate of the mesh, but never
// above 0 on any axis: the bounds always hold the origin, so a road lying
// wholly at positive coordinates still has its grid start at (0, 0). Each
// triangle is listed in the cells around its vertices' cells that it
// overlaps; the scan's upper bounds are exclusive and stop one short of the
// grid's last row and column, which the 10 spare cells on each axis leave
// empty anyway.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "engine/scene/PPhysicWorldBase.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/physics/Physics.h"

class CPCar;
class CPKitBody;
class CPPhysicData;
class CPPlayer;
class CPRenderObject;
class CPRenderPart;

// The triangles of one cell; the count always equals the list's length.
struct SPGridCell {
  int32_t count = 0;
  std::vector<int32_t> triangles;
};

// Where a point lies against the directed segment a->b in the x-y plane.
enum EPointClass : int32_t {
  POINT_LEFT = 0,
  POINT_RIGHT = 1,
  POINT_BEYOND = 2,
  POINT_BEHIND = 3,
  POINT_BETWEEN = 4,
  POINT_ORIGIN = 5,
  POINT_DESTINATION = 6,
};

// Left or right by the sign of the cross product; on the line: behind the
// origin, beyond the destination, at one of them (all three coordinates
// equal) or between.
EPointClass ClassifyPoint(const gfx::D3DXVECTOR3& p, const gfx::D3DXVECTOR3& a, const gfx::D3DXVECTOR3& b);
// Inside or on the boundary, for either winding (x and y only).
bool PointInTriangle(const gfx::D3DXVECTOR3& p, const gfx::D3DXVECTOR3& a, const gfx::D3DXVECTOR3& b,
                     const gfx::D3DXVECTOR3& c);
// Whether segments p1-p2 and p3-p4 cross in the x-y plane. Parallel and
// collinear segments never do; bounds that only touch still count as
// overlapping for the first rejection.
bool SegmentsIntersect(const gfx::D3DXVECTOR3& p1, const gfx::D3DXVECTOR3& p2, const gfx::D3DXVECTOR3& p3,
                       const gfx::D3DXVECTOR3& p4);
// r0..r3: the square's corners (min x, min y), (max x, min y), (min x,
// max y), (max x, max y). A triangle vertex inside the square, a corner
// inside the triangle or two crossing edges mean overlap.
bool TriangleOverlapsRect(const gfx::D3DXVECTOR3& r0, const gfx::D3DXVECTOR3& r1, const gfx::D3DXVECTOR3& r2,
                          const gfx::D3DXVECTOR3& r3, const gfx::D3DXVECTOR3& t0, const gfx::D3DXVECTOR3& t1,
                          const gfx::D3DXVECTOR3& t2);

// The rotation quaternion of a turn about x by ax followed by one about z by
// az (D3DX conventions); the car's wheels are posed by it.
gfx::D3DXQUATERNION QuaternionFromRotationXZ(float ax, float az);

// A body taken out of the simulation, parked below the level.
struct SPRetiredBody {
  phys::Body* body = nullptr;
  int32_t first = 0;
  int32_t second = 2;
};

class CPPhysicWorld : public CPTask, public CPPhysicWorldBase {
 public:
  // Material indices: cars and the level.
  static constexpr int32_t kCarMaterial = 1;
  static constexpr int32_t kLevelMaterial = 0;
  // Car against car makes sparks at most this often (seconds of frames).
  static constexpr float kSparkInterval = 0.038f;
  // Retired bodies are parked ever lower, starting again here once below the
  // floor.
  static constexpr float kParkingStart = -1000.0f;
  static constexpr float kParkingStep = 500.0f;
  static constexpr float kParkingFloor = -100000.0f;
  // The terrain query gathers at most this many cells.
  static constexpr int32_t kMaxQueryCells = 45;

  static constexpr float kCellSize = 4.0f;
  static constexpr float kInverseCellSize = 0.25f;
  static constexpr int32_t kSpareCells = 10;
  // The nearest vertex counts only within this distance.
  static constexpr float kGroundSearch = 1000.0f;
  // A road mesh so wide that its grid would take more cells than this is
  // refused (no grid) rather than filling the memory.
  static constexpr int64_t kMaxCells = int64_t{1} << 22;

  // Sets g_pPhysicWorld (through the base).
  CPPhysicWorld();
  ~CPPhysicWorld() override;

  int GetSize() const override { return 4368; }
  std::string GetDescription() const override { return "CPPhysicWorld"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  // Advances the simulator by the frame time, then every active rigid body
  // registered here moves its owner object (FollowBodies).
  void Update() override;
  // Each active rigid body's position and rotation become its holder's
  // owner's, with the owner's transform (children, wheels, render parts)
  // brought up to date; nothing is pushed back into the body. Animated
  // bodies are driven by their objects and are left out.
  void FollowBodies();

  // The simulator with its materials ("friction", "restitution"), the
  // collision table (cars report and push against the level and each other)
  // and both callbacks. A simulator made before is released first (with
  // every body of it).
  void Create();
  phys::Simulator* GetSimulator() const { return m_pSimulator.get(); }

  // The object's kit body from its description, with the object as the
  // body's user value; an object without a description is ignored.
  using CPPhysicWorldBase::AddObject;
  void AddObject(CPGameObject* object, bool active, int32_t material);
  // Into the registered set (once), marking its description active; an
  // object without a description is ignored.
  void RegisterObject(CPGameObject* object);
  // The level's ground render parts; kept, read by nothing.
  void AddGroundPart(CPSmartPtr<CPRenderPart> part);
  const std::vector<CPSmartPtr<CPRenderPart>>& GetGroundParts() const { return m_GroundParts; }
  // A rigid body (or particle) for a mass of 0 or more, else an animated
  // body, with the description's geometries; a body the description held
  // before leaves the simulation. Rigid bodies are placed by their owner
  // (CPPhysicData::CreateBody); animated ones here. Returns the body, or
  // null when the simulator is missing or full.
  phys::Body* CreateBody(CPPhysicData* description, const gfx::D3DXVECTOR3& position,
                  const gfx::D3DXQUATERNION& rotation, bool active, int32_t material);
  // The racer's car, loaded with this world's simulator; with sounds on it
  // takes the engine, skid and nitro sounds.
  void CreateCar(CPSmartPtr<CPPlayer> racer, bool soundsOn);
  // Hands the controls to the object's car (an object without one is
  // ignored).
  void SetCarControl(CPSmartPtr<CPGameObject> object, float throttle, float steering);
  // The description's body parked at the parking height and switched off.
  void RetireBody(CPPhysicData* data);
  float GetParkingHeight() const { return m_fParkingHeight; }
  const std::vector<SPRetiredBody>& GetRetiredBodies() const { return m_RetiredBodies; }

  // The simulator's callbacks.
  void OnCollision(const phys::CollisionInfo& report);
  void QueryTerrainTriangles(const phys::Vec3& minBound, const phys::Vec3& maxBound, phys::RigidBody* body,
                             phys::TerrainTriangles& out);
  // The level triangles the terrain query would hand the body where it
  // stands now (a box of `reach` around its position), into its holder's
  // contact list: a body just placed counts as touching the road before its
  // first step.
  void GatherContacts(phys::RigidBody* body, float reach);
  // Up to n "iskra" sparks at the position along the spray, within the
  // effect cap.
  static void SpawnSparks(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& spray, int32_t n);
  // The spark timer and the frame it last grew in live for the whole
  // program; tests start them over.
  static float GetSparkTimer();
  static void ResetSparkTimer();

  // Cars that hold this world's handles.
  void AddCar(CPCar* car);
  void ForgetCar(CPCar* car);
  // CPPhysicWorldBase
  void ForgetHolder(CPPhysicData* holder) override;

  // The arrays and the grid from the road's mesh placed by its owner's world
  // matrix; a grid built before is freed first. Triangles naming a vertex
  // the mesh does not have are left out of the grid (logged once). Releases
  // the part.
  void BuildGrid(CPSmartPtr<CPRenderObject> part);
  // Frees the arrays and the grid.
  void ClearGrid();

  // The height of the vertex nearest the point among the triangles of its
  // cell; 0 when the cell lists none within kGroundSearch.
  float GetGroundHeight(const gfx::D3DXVECTOR3& point) const override;
  // The point's cell, clamped into the grid, as floats.
  gfx::D3DXVECTOR2 GetCellCoords(const gfx::D3DXVECTOR3& point) const;
  // The cell at (x, y) clamped into the grid; an empty cell when there is no
  // grid.
  const SPGridCell& GetCell(int32_t x, int32_t y) const;
  // Whether the cell of the point lists the triangle.
  bool CellHasTriangle(int32_t triangle, const gfx::D3DXVECTOR3& cellPoint) const;

  const gfx::D3DXVECTOR3& GetGridOrigin() const { return m_GridOrigin; }
  int32_t GetGridWidth() const { return m_nGridWidth; }
  int32_t GetGridHeight() const { return m_nGridHeight; }
  // Read directly by the decal cutter and the terrain query.
  const phys::Vec3* GetVertices() const { return m_Vertices.data(); }
  const phys::Triangle* GetTriangles() const { return m_Triangles.data(); }
  int32_t GetVertexCount() const { return m_nVertexCount; }
  int32_t GetTriangleCount() const { return m_nTriangleCount; }

 private:
  gfx::D3DXVECTOR3 VertexAt(int32_t index) const;
  // The body leaves the simulation: off, and no user value or controller
  // call reaches its holder any more.
  static void Detach(CPKitBody& body);
  void ReleaseSimulator();
  void PlaySlam(CPGameObject* car) const;

  std::vector<std::vector<SPGridCell>> m_Grid;  // m_Grid[x][y]
  gfx::D3DXVECTOR3 m_GridOrigin{0, 0, 0};
  int32_t m_nGridWidth = 0;
  int32_t m_nGridHeight = 0;
  std::vector<phys::Vec3> m_Vertices;
  std::vector<phys::Triangle> m_Triangles;
  int32_t m_nVertexCount = 0;
  int32_t m_nTriangleCount = 0;

  float m_fParkingHeight = kParkingStart;
  std::vector<SPRetiredBody> m_RetiredBodies;
  std::vector<CPSmartPtr<CPRenderPart>> m_GroundParts;
  // The wrappers of every body made here, in the holders' slots while they
  // hold them.
  std::vector<std::unique_ptr<CPKitBody>> m_Bodies;
  std::vector<CPCar*> m_Cars;
  std::unique_ptr<phys::Simulator> m_pSimulator;
};

// The collision world as the racing code knows it, or null.
CPPhysicWorld* GetRacePhysicWorld();
