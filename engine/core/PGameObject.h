// The game object of the game: a named scene object that owns its triangle
// geometry, sits in a hierarchy of parents and children, carries oriented
// collision boxes with a bounding box around them and its children, named
// part animations, and an optional script that hears "add_object",
// "delete_object" and "animation_end" with the object's address as decimal
// text.
//
// Placement protocol for every mover: write the local matrix, clear
// verticesFixed, set placed, call UpdateTransform (Place does all four). The
// world matrix is the local matrix times the parent's world matrix (row
// vectors: local applied first).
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

class CPGameObject;
class CPLuaScript;
class CPMaterial;

// A segment query: the caller fills origin, unit direction and the length as
// distance; the objects hit shorten the distance and fill the hit fields.
struct CPRayQuery {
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

  int GetSize() const override { return 408; }
  std::string GetDescription() const override { return "CPRenderObject - " + name; }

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
  // children with priority + 1, and with a script takes a reference for it,
  // starts it and sends it "add_object".
  virtual void AddToScene(int32_t priority);
  // Once after AddToScene: stops the current animation, removes the
  // children and sends "delete_object" to the script.
  virtual void RemoveFromScene();
  // Becomes a copy of the prototype: geometry, parts, animations, children
  // (new objects), texture animations, matrices, name, flags and script;
  // shares its material. Not copied: in scene, collision, param.
  virtual void CloneFrom(CPSmartPtr<CPGameObject> prototype);

  // Recomputes the world matrix, the parts and the bounding box, and places
  // the children; nothing while the object has not been placed.
  void UpdateTransform();
  // The placement protocol with the given local matrix.
  void Place(const gfx::D3DXMATRIX& local);
  // True when this object or a descendant was hit nearer than the query's
  // distance.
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
  // World vertices := model vertices in world space (position and normal);
  // nothing while the vertices are fixed.
  void TransformVertices();
  // Appends the child and makes this object its parent.
  void AddChild(CPSmartPtr<CPGameObject> child);

  // The material of the geometry, shared by reference.
  CPSmartPtr<CPMaterial> GetMaterial() const;
  void SetMaterial(CPSmartPtr<CPMaterial> material);
  // Clears staticGeometry of the whole subtree and keeps the script without
  // a reference of its own (also a null one).
  void SetScript(CPSmartPtr<CPLuaScript> script);
  CPSmartPtr<CPLuaScript> GetScript() const;
  CPLuaScript* GetScriptPointer() const { return m_pScript; }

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

 private:
  // The object's address as the decimal text scripts receive.
  std::string AddressText() const;
  void SendToScript(const char* command);
  void ClearStaticGeometry();

  bool m_bInScene = false;
  AnimationMap m_Animations{100};
  CPSmartPtr<CPPartAnimation> m_pCurrentAnimation;
  CPSmartPtr<CPMaterial> m_pMaterial;
  CPLuaScript* m_pScript = nullptr;
  bool m_bHasAnimations = false;
};
