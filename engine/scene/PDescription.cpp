// The description step of the render-object loaders, in the game's and the
// launcher's forms.
#include "engine/scene/PDescription.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PFileFinder.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSprite.h"
#include "engine/scene/PTextureAnimation.h"
#include "engine/script/PScriptManager.h"

namespace {

// Returns a pointer into the map, or null when the key is absent; the pointer stays usable only
// while the description is not changed.
const std::string* Find(const CPDescription& description, const char* key) {
  auto it = description.find(key);
  return it == description.end() ? nullptr : &it->second;
}

// "type" plus the layer offset, held to 32 bits.
int32_t Layer(const CPDescription& description, int32_t layerOffset) {
  // The sum is taken in 64 bits and then clamped. For example, type "2147483647" with offset 5
  // gives 2147483652, which becomes INT32_MAX instead of wrapping.
  const std::string* type = Find(description, "type");
  const int64_t layer = static_cast<int64_t>(type ? ParseInt(*type) : 0) + layerOffset;
  return static_cast<int32_t>(layer > INT32_MAX ? INT32_MAX : layer < INT32_MIN ? INT32_MIN : layer);
}

// Whether the data file exists loose on disk. Files inside the pack
// archives are not found this way, so the shadow and flame variants are
// only used when they lie beside the program.
bool LooseFileExists(const std::string& path) {
  CPFileFinder finder(path);
  return SUCCEEDED(finder.First());
}

// The part the description's material and modifiers go to, by kind.
struct SPPartSlots {
  // Only the non-null slots receive the material, so an object with no part of these kinds gets
  // none.
  void SetMaterial(const CPSmartPtr<CPMaterial>& material) const {
    if (mesh) mesh->SetMaterial(material);
    if (animated) animated->SetMaterial(material);
    if (sprite) sprite->SetMaterial(material);
  }
  CPTextureAnimationList* Modifiers() const {
    // Picks the first present part in the order mesh, animated, sprite; null when the object has
    // none of them.
    return mesh ? &mesh->modifiers : animated ? &animated->modifiers : sprite ? &sprite->modifiers : nullptr;
  }
  void SetModifiersOn() const {
    if (mesh) mesh->modifiersOn = true;
    if (animated) animated->modifiersOn = true;
    if (sprite) sprite->modifiersOn = true;
  }
  CPRenderObject* mesh;
  CPAnimatedObject* animated;
  CPSprite* sprite;
};

}  // namespace

void CPResourceManager::ApplyDescription(const CPSmartPtr<CPGameObject>& object,
                                         const CPDescription& description, int32_t layerOffset) {
  // A null object is ignored, and in launcher mode the launcher's own rules replace everything
  // below.
  if (!object) return;
  if (m_bLauncher) {
    ApplyLauncherDescription(object, description, layerOffset);
    return;
  }
  const std::string* effect = Find(description, "effectfile");
  const std::string* texture1 = Find(description, "texturefile1");
  // The list always holds at least one entry, an empty name when "texturefile1" is absent, so the
  // texture slots keep their positions.
  std::vector<std::string> textures{texture1 ? *texture1 : std::string()};
  if (const std::string* texture2 = Find(description, "texturefile2")) textures.push_back(*texture2);
  // Without a material manager, the object keeps whatever material it had.
  if (CPMaterialManager* materials = GetMaterialManager())
    object->SetMaterial(
        materials->GetMaterial(Layer(description, layerOffset), effect ? *effect : std::string(), textures));

  // Keys that are absent leave the object's current values as they are; only present keys
  // override.
  if (const std::string* value = Find(description, "visible")) object->visible = ParseInt(*value) != 0;
  if (const std::string* value = Find(description, "param")) object->param = *value;
  if (const std::string* value = Find(description, "collision")) object->collision = ParseInt(*value) != 0;

  if (const std::string* value = Find(description, "script")) {
    CPScriptManager* scripts = GetScriptManager();
    // When the key is present but there is no script manager, an empty pointer is set, which drops
    // any earlier script.
    object->SetScript(scripts ? scripts->GetScript(*value) : CPSmartPtr<CPLuaScript>());
  }

  if (const std::string* value = Find(description, "vertexeffect")) {
    // The flags change only when at least one texture animation was added; the object then stops
    // counting as static geometry.
    if (AddTextureAnimations(*value, object->textureAnimations) > 0) {
      object->textureAnimationsOn = true;
      object->staticGeometry = false;
    }
  }

  if (const std::string* value = Find(description, "animation")) ApplyPartAnimations(object, *value);
}

void CPResourceManager::ApplyPartAnimations(const CPSmartPtr<CPGameObject>& object,
                                            const std::string& value) {
  CPGameObject::ObjectList tree;
  // The tree is collected once, and every entry's tracks are matched against the objects' names in
  // it.
  object->CollectObjects(tree);
  CPTokenizer entries(value, ";", false);
  std::string entry;
  while (entries.NextToken(entry)) {
    CPTokenizer fields(entry, ",", false);
    std::string animationName, fileName;
    fields.NextToken(animationName);
    fields.NextToken(fileName);
    // An entry without a file after its comma is skipped; its animation name may be empty.
    if (fileName.empty()) continue;
    // Each entry loads its own track table, so animations loaded for different entries never share
    // a task.
    AnimationTracks tracks(100);
    LoadAnimations(fileName, tracks);
    if (tracks.Empty()) continue;
    for (const CPSmartPtr<CPGameObject>& target : tree) {
      CPSmartPtr<CPPartAnimation>* track = tracks.Find(target->name);
      if (!track || !*track) continue;
      CPSmartPtr<CPPartAnimation> animation = *track;
      // The first object with a matching name takes the loaded track itself. A later object of the
      // same name, for example a second "door", finds the target already set and gets a fresh
      // copy.
      if (animation->target) {
        // A second object of the same name gets its own task: one task
        // moves one object.
        animation = new CPPartAnimation();
        animation->CopyFrom(*track);
      }
      animation->target = target.Get();
      target->AddAnimation(animationName, animation);
    }
  }
}

void CPResourceManager::ApplyLauncherDescription(const CPSmartPtr<CPGameObject>& object,
                                                 const CPDescription& description, int32_t layerOffset) {
  CPMaterialManager* materials = GetMaterialManager();
  CPRender* render = GetRender();
  // The description targets the object's render part, whichever of the three kinds is present, not
  // the game object itself.
  const SPPartSlots part{object->GetRenderObject(), object->GetAnimatedObject(), object->GetSprite()};

  const std::string* effectValue = Find(description, "effectfile");
  std::string effect = effectValue ? *effectValue : std::string();
  const std::string* texture1 = Find(description, "texturefile1");
  std::vector<std::string> textures{texture1 ? *texture1 : std::string()};
  // Up to four textures are collected, each appended only when its key is present.
  for (const char* key : {"texturefile2", "texturefile3", "texturefile4"})
    if (const std::string* texture = Find(description, key)) textures.push_back(*texture);

  // A shadow-textured variant replaces the plain one only when both its
  // texture and its effect lie on disk; an effect name too short to cut
  // has none.
  if (m_bShadowTexturesActive && effect.size() >= 3) {
    // For example, effect "metal.fx" loses its last three characters, giving "metal" plus the
    // shadow effect suffix. The shadow texture is searched as the shadow folder, the object name
    // and the texture suffix.
    const std::string shadowTexture = m_ShadowFolder + "\\" + object->name + m_ShadowTextureSuffix;
    if (LooseFileExists("Data\\Textures\\" + shadowTexture)) {
      const std::string shadowEffect = effect.substr(0, effect.size() - 3) + m_ShadowEffectSuffix;
      if (LooseFileExists("Data\\Effects\\" + shadowEffect)) {
        // The shadow texture is appended after the plain textures, and the effect is replaced only
        // when both files were found.
        textures.push_back(shadowTexture);
        effect = shadowEffect;
      }
    }
  }

  const int32_t layer = Layer(description, layerOffset);
  // The material is null when there is no manager, and SetMaterial below passes that null on to
  // the parts.
  CPSmartPtr<CPMaterial> material = materials ? materials->GetMaterial(layer, effect, textures) : nullptr;

  // The renderer holds the shared shadow material; without one there is
  // none to give.
  if (object->shadow && render) {
    // The holey effect gets its own shadow material from the same textures on the shadow layer;
    // every other effect shares the renderer's.
    if (effect == kHoleyEffect) {
      if (materials) object->shadowMaterial = materials->GetMaterial(kShadowLayer, kHoleyShadowEffect, textures);
    } else {
      object->shadowMaterial = render->GetShadowMaterial();
    }
  }
  part.SetMaterial(material);

  if (const std::string* value = Find(description, "visible")) object->visible = ParseInt(*value) != 0;
  if (const std::string* value = Find(description, "shadow")) object->shadow = ParseInt(*value) != 0;
  if (const std::string* value = Find(description, "param")) object->param = *value;
  if (const std::string* value = Find(description, "collision")) object->collision = ParseInt(*value) != 0;
  if (const std::string* value = Find(description, "flametype")) object->flameType = ParseInt(*value);

  // The list is never empty, so front is always valid. The name is cut at its first dot, so
  // "car.dds" gives "car" plus the flame suffix; a name without a dot is kept whole.
  const std::string& firstTexture = textures.front();
  const std::string flameTexture = firstTexture.substr(0, firstTexture.find('.')) + kFlameSuffix;
  // The flame material is built only when that texture lies loose on disk, and only with a
  // material manager.
  if (materials && LooseFileExists("Data\\Textures\\" + flameTexture))
    object->flameMaterial = materials->GetMaterial(kFlameLayer, kHoleyEffect, {flameTexture});

  if (const std::string* value = Find(description, "script")) {
    CPScriptManager* scripts = GetScriptManager();
    object->SetScript(scripts ? scripts->GetScript(*value) : CPSmartPtr<CPLuaScript>());
  }

  const std::string* vertexEffect = Find(description, "vertexeffect");
  if (vertexEffect) {
    // Only one part receives the modifiers, chosen as in Modifiers; a sprite alone leaves
    // staticGeometry untouched.
    if (CPTextureAnimationList* modifiers = part.Modifiers()) {
      if (AddTextureAnimations(*vertexEffect, *modifiers) > 0) {
        part.SetModifiersOn();
        if (part.mesh || part.animated) object->staticGeometry = false;
      }
    }
  } else if (part.mesh && !part.mesh->IsBaked() && render) {
    // Baked meshes live in the renderer's cache under the object file's
    // name and the object's, so every load of one file shares them.
    CPRenderObject& mesh = *part.mesh;
    mesh.cacheName = m_MeshFileName + object->name;
    mesh.cacheEntry = render->GetMesh(mesh.cacheName, mesh.modelVertices.data(), mesh.indices.data(),
                                      static_cast<int32_t>(mesh.modelVertices.size()),
                                      static_cast<int32_t>(mesh.indices.size()));
    // Marking the mesh baked keeps a later description of the same object from registering it
    // again.
    mesh.SetBaked(true);
  }

  if (const std::string* value = Find(description, "animation")) ApplyPartAnimations(object, *value);
}
