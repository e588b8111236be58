// The game object: a named scene object in a hierarchy of parents and
// children, with oriented collision boxes and a bounding box around them and
// its children, named part animations, and an optional script that hears
// "add_object", "delete_object" and "animation_end" with the object's address
// as decimal text. The world matrix is the local matrix times the parent's
// world matrix (row vectors: local applied first).
//
// The two programs build it in two forms, chosen once when the object is
// made (IsLauncher()):
// - The game's form owns its triangle geometry and writes it itself. Its
//   placement protocol for every mover: write the local matrix, clear
//   verticesFixed, set placed, call UpdateTransform (Place does all four).
// - The launcher's form holds one render part of a kind (mesh, animated
//   mesh, light, sprite, particle system, or none), is placed by a position
//   and a rotation quaternion (SetPosition, SetRotation, then
//   UpdateTransform), keeps its children also by name, a main box with a
//   render box and a collision box, levels of detail that follow its
//   placement, an XML description, and the racing world's slots: physics
//   holder, creature hooks and car. Its GetSize is 1052 and its description
//   "CPGameObject - <name>".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PBoundingBox.h"
#include "engine/core/PNameHashMap.h"
#include "engine/core/PObb.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"
#include "engine/scene/PPartAnimation.h"
#include "engine/scene/PTextureAnimation.h"
#include "platform/gfx/D3DX9Math.h"

class CPAbstractObject;
class CPAnimatedObject;
class CPCreatureHooks;
class CPGameObject;
class CPLight;
class CPLuaScript;
class CPMaterial;
class CPPhysicData;
class CPRenderObject;
class CPRenderPart;
class CPSprite;
class CPParticleSystemBase;
class TiXmlDocument;
struct SPAnimationRequest;

// Whether the matrix turns space inside out: the determinant of its upper
// 3x3 (the third row dotted with the cross product of the first two) is
// below 0. A determinant of exactly 0 is not mirrored.
bool IsMirroredMatrix(const gfx::D3DXMATRIX& m);
// A vertex placed by a matrix: the position as a point, the normal by the
// upper 3x3 (not renormalised). The rest of `out` is left as it is.
void TransformVertex(const SPVertex& in, const gfx::D3DXMATRIX& m, SPVertex& out);
// Writes count indices plus the base (16-bit arithmetic); a mirrored mesh
// writes each whole triangle (a, b, c) as (a, c, b), so it still faces out.
void WriteTriangleIndices(const uint16_t* source, size_t count, bool mirrored, uint16_t baseIndex,
                          uint16_t* destination);

// A segment query: the caller fills origin, unit direction and the length as
// distance; the objects hit shorten the distance and fill the hit fields.
struct CPRayQuery {
  // The launcher's objects skip this one, and its children with it.
  CPGameObject* ignored = nullptr;
  CPSmartPtr<CPGameObject> hitObject;
  CPSmartPtr<CPGameObject> hitRoot;
  float distance = 0.0f;
  // Plane of the box face hit, world space, not normalised.
  gfx::D3DXPLANE hitPlane;
  gfx::D3DXVECTOR3 origin;
  gfx::D3DXVECTOR3 direction;
};

class CPGameObject : public CPObject {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPGameObject>>;
  using AnimationMap = CPNameHashMap<CPSmartPtr<CPPartAnimation>>;

  explicit CPGameObject(const std::string& objectName);
  ~CPGameObject() override;

  static constexpr const char* kDescriptionFolder = "Data\\Descriptions";
  static constexpr uint32_t kDefaultLineColour = 0xFF4E4E4E;
  static constexpr int32_t kNoFlame = -1;
  // The flame's particle system runs at this priority.
  static constexpr int32_t kFlamePriority = 200;

  int GetSize() const override { return m_bLauncher ? 1052 : 408; }
  std::string GetDescription() const override {
    return (m_bLauncher ? "CPGameObject - " : "CPRenderObject - ") + name;
  }
  // The form the object was made in.
  bool IsLauncherForm() const { return m_bLauncher; }

  virtual int GetVertexCount() const { return static_cast<int>(modelVertices.size()); }
  virtual int GetIndexCount() const { return static_cast<int>(indices.size()); }
  // Appends a reference to itself, then each child's objects (depth first,
  // parent before children).
  virtual void CollectObjects(ObjectList& list);
  // Writes the geometry in world space: GetVertexCount vertices (through the
  // texture animations when they are on) and GetIndexCount indices, each
  // plus baseIndex in 16-bit arithmetic. A mirrored object writes each
  // triangle (a, b, c) as (a, c, b). Nothing at all without vertices.
  virtual void WriteGeometry(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex);
  // Sends "animation_end" to the script.
  virtual void OnAnimationEnd();
  // Once until RemoveFromScene: starts the current animation, adds the
  // children with priority + 1 (the launcher: the same priority, and a
  // visible particle system starts too), and with a script takes a reference
  // for it, starts it and sends it "add_object".
  virtual void AddToScene(int32_t priority);
  // Once after AddToScene: stops the current animation, removes the
  // children and sends "delete_object" to the script.
  virtual void RemoveFromScene();
  // Becomes a copy of the prototype: geometry, parts, animations, children
  // (new objects), texture animations, matrices, name, flags and script;
  // shares its material. Not copied: in scene, collision, param. The
  // launcher's form copies its render part by kind, boxes, description,
  // materials, placement and physics settings instead of geometry (see
  // CloneLauncherForm).
  virtual void CloneFrom(CPSmartPtr<CPGameObject> prototype);

  // Recomputes the world matrix, the parts and the bounding box, and places
  // the children; nothing while the object has not been placed (the
  // launcher: while it is not dirty).
  void UpdateTransform();
  // The placement protocol with the given local matrix (how part animations
  // move their target). In the launcher's form the matrix stands in for the
  // position and rotation until the next SetPosition or SetRotation.
  void Place(const gfx::D3DXMATRIX& local);
  // The same with the parent matrix (how scripts place an object): the
  // game marks the object placed, the launcher marks it moved.
  void PlaceInParent(const gfx::D3DXMATRIX& parent);
  // True when this object or a descendant was hit nearer than the query's
  // distance. The launcher tests its collision box first, and the query's
  // ignored object answers false with its whole subtree.
  bool IntersectSegment(CPRayQuery& query);
  bool ContainsPoint(const gfx::D3DXVECTOR3& point);
  // Stores the animation under the name (replacing one of that name); the
  // one named "idle" becomes current and loops.
  void AddAnimation(const std::string& animationName, CPSmartPtr<CPPartAnimation> animation);
  // Makes the named animation current (none for an unknown name), starting
  // it from its beginning while in the scene; the same for every child.
  void SetAnimation(const std::string& animationName);
  // The object itself when it has a script or no parent, else the parent's.
  CPSmartPtr<CPGameObject> GetRoot();
  // A new reference to the parent, or null.
  CPSmartPtr<CPGameObject> GetParent() const { return parent; }
  const std::string& GetName() const { return name; }
  // World vertices := model vertices in world space (position and normal);
  // nothing while the vertices are fixed.
  void TransformVertices();
  // Appends the child and makes this object its parent; the launcher also
  // enters it in the child map under its name (replacing an entry).
  void AddChild(CPSmartPtr<CPGameObject> child);

  // The material of the geometry, shared by reference.
  CPSmartPtr<CPMaterial> GetMaterial() const;
  void SetMaterial(CPSmartPtr<CPMaterial> material);
  // Clears staticGeometry of the whole subtree and keeps the script without
  // a reference of its own (also a null one). The launcher ignores a null
  // script.
  void SetScript(CPSmartPtr<CPLuaScript> script);
  CPSmartPtr<CPLuaScript> GetScript() const;
  CPLuaScript* GetScriptPointer() const { return m_pScript.Get(); }

  bool IsInScene() const { return m_bInScene; }
  const AnimationMap& GetAnimations() const { return m_Animations; }
  const CPSmartPtr<CPPartAnimation>& GetCurrentAnimation() const { return m_pCurrentAnimation; }
  bool HasAnimations() const { return m_bHasAnimations; }

  // Read and written directly by the loaders, the movers and the script
  // functions.
  CPBoundingBox boundingBox;
  std::vector<CPSmartPtr<CPObb>> parts;
  bool textureAnimationsOn = false;
  std::vector<std::unique_ptr<CPTextureAnimation>> textureAnimations;
  std::vector<SPVertex> modelVertices;
  std::vector<uint16_t> indices;
  std::vector<SPVertex> worldVertices;
  gfx::D3DXMATRIX parentMatrix;
  gfx::D3DXMATRIX localMatrix;
  gfx::D3DXMATRIX worldMatrix;
  bool verticesFixed = false;
  bool placed = false;
  ObjectList children;
  CPGameObject* parent = nullptr;
  std::string name;
  bool visible = true;
  bool staticGeometry = true;
  bool mirrored = false;
  bool collision = true;
  std::string param;

  // ---- the launcher's form ----

  // Moves the object (levels of detail first, then the object, then its
  // physics body); UpdateTransform applies it.
  void SetPosition(const gfx::D3DXVECTOR3& point);
  void SetRotation(const gfx::D3DXQUATERNION& rotation);
  // The pose the object's simulated body reached: like SetPosition and
  // SetRotation, but the body is left alone (it is where the pose came
  // from).
  void TakeBodyPose(const gfx::D3DXVECTOR3& point, const gfx::D3DXQUATERNION& rotation);
  const gfx::D3DXVECTOR3& GetPosition() const { return m_Position; }
  const gfx::D3DXQUATERNION& GetRotation() const { return m_Rotation; }
  bool IsDirty() const { return m_bDirty; }

  // A level of detail: the object itself (held without a reference, so the
  // object never keeps itself alive), another object, or an empty entry.
  void AddLod(CPGameObject* object, int32_t distance);
  size_t GetLodCount() const { return m_Lods.size(); }
  CPGameObject* GetLodObject(size_t i) const;
  int32_t GetLodDistance(size_t i) const { return m_Lods[i].distance; }

  // The child map's entry: a null entry hides the descendants of that name.
  CPSmartPtr<CPGameObject> FindChild(const std::string& childName) const;
  // A direct child by name; a name that is not there is entered empty and
  // stays so until AddChild brings a child of that name.
  CPSmartPtr<CPGameObject> GetChild(const std::string& childName);
  size_t GetChildMapSize() const { return m_ChildMap.Size(); }

  // The main box := a copy of the box; the render box around it.
  void SetBoxData(const CPObb& box);
  const CPObb& GetMainBox() const { return m_MainBox; }
  // Around the parts and the children's collision boxes (the game's
  // bounding box).
  const CPBoundingBox& GetCollisionBox() const { return boundingBox; }
  // Around the main box, the children's render boxes and the shadow.
  const CPBoundingBox& GetRenderBox() const { return m_RenderBox; }

  // The animated part plays the request (unless restart is clear and it
  // plays that name already); then every child gets the same request.
  void SetAnimation(const SPAnimationRequest& request, bool restart);
  // "damage" with the amount ("%.2f") to the script unless quiet, and the
  // arguments on to the creature hooks.
  void Damage(const gfx::D3DXVECTOR3& hitPoint, const gfx::D3DXVECTOR3& hitDirection, float amount,
              int32_t extra, bool quiet);
  // A pending flame type starts a "flame" child running its particle
  // system; then every child's StartFlame. The flag is only passed on.
  void StartFlame(bool flag);
  // The flame material onto a mesh or animated part; then every child's.
  void ApplyMaterial();
  // "Data\Descriptions\<description name>" parsed into the description
  // document; false when it cannot be read or parsed.
  bool LoadDescription();
  // The same from bytes already read.
  bool ParseDescription(const uint8_t* data, int32_t size);
  const TiXmlDocument& GetDescriptionDocument() const { return *m_pDescription; }
  void AnimateCreature();
  void UpdateCreature();

  // The render part by its kind: null when the kind or the part's class do
  // not match.
  CPRenderPart* GetRenderPart() const;
  CPRenderObject* GetRenderObject() const;
  CPAnimatedObject* GetAnimatedObject() const;
  CPLight* GetLight() const;
  CPSprite* GetSprite() const;
  // The particle system of a kind-4 object, or null.
  CPParticleSystemBase* GetParticleSystem() const;

  CPSmartPtr<CPAbstractObject> GetCar() const;
  void SetCar(CPSmartPtr<CPAbstractObject> car);

  // Read and written directly by the loaders, the render blocks and the
  // racing world.
  CPSmartPtr<CPObject> renderPart;
  int32_t kind = 5;  // not drawn until a creator gives it a part
  bool updated = true;
  bool shadow = true;
  int32_t flameType = kNoFlame;
  std::string descriptionName;
  std::string fileName;
  std::vector<gfx::D3DXVECTOR3> lineKeyPoints;
  uint32_t lineColour = kDefaultLineColour;
  CPSmartPtr<CPMaterial> shadowMaterial;
  CPSmartPtr<CPMaterial> flameMaterial;
  CPSmartPtr<CPPhysicData> physicData;
  CPCreatureHooks* creatureAI = nullptr;

 private:
  struct SPLodEntry {
    CPSmartPtr<CPGameObject> object;
    bool self = false;
    int32_t distance = 0;
  };

  void UpdateLauncherTransform();
  void AddLauncherToScene(int32_t priority);
  void CloneLauncherForm(const CPGameObject& prototype);
  void CloneRenderPart(const CPGameObject& prototype);
  bool IntersectLauncherSegment(CPRayQuery& query);
  void DestroyLauncherForm();

  // The object's address as the decimal text scripts receive.
  std::string AddressText() const;
  void SendToScript(const char* command);
  void ClearStaticGeometry();

  bool m_bInScene = false;
  AnimationMap m_Animations{100};
  CPSmartPtr<CPPartAnimation> m_pCurrentAnimation;
  CPSmartPtr<CPMaterial> m_pMaterial;
  // Held with a reference: an object can outlive the script manager (a
  // screen still up when the game ends), and its last "delete_object" must
  // not reach a freed script.
  CPSmartPtr<CPLuaScript> m_pScript;
  bool m_bHasAnimations = false;

  const bool m_bLauncher;
  std::vector<SPLodEntry> m_Lods;
  std::unique_ptr<TiXmlDocument> m_pDescription;
  CPBoundingBox m_RenderBox;
  CPObb m_MainBox;
  gfx::D3DXVECTOR3 m_Position{0, 0, 0};
  gfx::D3DXQUATERNION m_Rotation{0, 0, 0, 1};
  bool m_bDirty = true;
  // The local matrix was placed whole and is not rebuilt from the position
  // and rotation.
  bool m_bLocalPlaced = false;
  CPNameHashMap<CPSmartPtr<CPGameObject>> m_ChildMap{100};
  CPSmartPtr<CPAbstractObject> m_pCar;
};
