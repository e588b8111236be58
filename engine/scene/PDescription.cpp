// The description step of the game's render-object loader.
#include "engine/scene/PDescription.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Render/PMaterial.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PTextureAnimation.h"
#include "engine/script/PScriptManager.h"

namespace {

const std::string* Find(const CPDescription& description, const char* key) {
  auto it = description.find(key);
  return it == description.end() ? nullptr : &it->second;
}

}  // namespace

void CPResourceManager::ApplyDescription(const CPSmartPtr<CPGameObject>& object,
                                         const CPDescription& description, int32_t layerOffset) {
  if (!object) return;
  const std::string* effect = Find(description, "effectfile");
  const std::string* texture1 = Find(description, "texturefile1");
  std::vector<std::string> textures{texture1 ? *texture1 : std::string()};
  if (const std::string* texture2 = Find(description, "texturefile2")) textures.push_back(*texture2);
  const std::string* type = Find(description, "type");
  const int64_t layer = static_cast<int64_t>(type ? ParseInt(*type) : 0) + layerOffset;
  const int32_t clampedLayer = static_cast<int32_t>(layer > INT32_MAX   ? INT32_MAX
                                                    : layer < INT32_MIN ? INT32_MIN
                                                                        : layer);
  if (CPMaterialManager* materials = GetMaterialManager())
    object->SetMaterial(materials->GetMaterial(clampedLayer, effect ? *effect : std::string(), textures));

  if (const std::string* value = Find(description, "visible")) object->visible = ParseInt(*value) != 0;
  if (const std::string* value = Find(description, "param")) object->param = *value;
  if (const std::string* value = Find(description, "collision")) object->collision = ParseInt(*value) != 0;

  if (const std::string* value = Find(description, "script")) {
    CPScriptManager* scripts = GetScriptManager();
    object->SetScript(scripts ? scripts->GetScript(*value) : CPSmartPtr<CPLuaScript>());
  }

  if (const std::string* value = Find(description, "vertexeffect")) {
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
  object->CollectObjects(tree);
  CPTokenizer entries(value, ";", false);
  std::string entry;
  while (entries.NextToken(entry)) {
    CPTokenizer fields(entry, ",", false);
    std::string animationName, fileName;
    fields.NextToken(animationName);
    fields.NextToken(fileName);
    if (fileName.empty()) continue;
    AnimationTracks tracks(100);
    LoadAnimations(fileName, tracks);
    if (tracks.Empty()) continue;
    for (const CPSmartPtr<CPGameObject>& target : tree) {
      CPSmartPtr<CPPartAnimation>* track = tracks.Find(target->name);
      if (!track || !*track) continue;
      CPSmartPtr<CPPartAnimation> animation = *track;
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
