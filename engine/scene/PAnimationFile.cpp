// The part-animation file format: its writer and the manager's reader.
#include "engine/scene/PAnimationFile.h"

#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PResourceManager.h"

namespace animationfile {

// Per track: the name, the key count, then a duration and a transform for each key, in the order
// LoadAnimations reads them.
void WriteAnimationFile(CPDataFileWriter& out, const std::vector<SPAnimationTrack>& tracks) {
  out.WriteInt(static_cast<int32_t>(tracks.size()));
  for (const SPAnimationTrack& track : tracks) {
    out.WriteString(track.objectName);
    out.WriteInt(static_cast<int32_t>(track.keys.size()));
    for (const SPAnimationKey& key : track.keys) {
      objectfile::WriteFloat(out, key.duration);
      objectfile::WriteTransform(out, key.transform);
    }
  }
}

}  // namespace animationfile

void CPResourceManager::LoadAnimations(const std::string& fileName, AnimationTracks& tracks) {
  CPDataFile file(kAnimationFolder + fileName);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Part animations %s%s cannot be read\n", kAnimationFolder, fileName.c_str());
    return;
  }
  const int32_t trackCount = file.ReadInt();
  // Every track takes at least its name length and key count; the loop
  // also ends at the first read past the end.
  for (int32_t t = 0; t < trackCount && !file.HasOverrun(); ++t) {
    const int32_t start = file.GetPosition();
    std::string name = file.ReadString();
    ToLower(name);
    const int32_t keyCount = file.ReadInt();
    const int32_t left = file.GetSize() - file.GetPosition();
    // Comparing by division cannot overflow, and it bounds the key reads below so they need no
    // check of their own.
    if (file.HasOverrun() || keyCount > left / animationfile::kKeySize) {
      LogPrint(GetLog(), 0,
               "Part animations %s are damaged: the track at offset %d (\"%s\") runs past the end; "
               "the tracks before it are kept\n",
               file.GetName().c_str(), start, name.c_str());
      // The tracks stored so far remain in the caller's map.
      return;
    }
    std::vector<gfx::D3DXMATRIX> keys;
    std::vector<float> durations;
    for (int32_t k = 0; k < keyCount; ++k) {
      durations.push_back(file.ReadFloat());
      keys.push_back(objectfile::ReadTransform(file));
    }
    CPSmartPtr<CPPartAnimation> animation = new CPPartAnimation();
    animation->SetKeys(keys, durations);
    tracks[name] = animation;
  }
  // This is reached, for instance, when the track count itself cannot be read.
  if (file.HasOverrun())
    LogPrint(GetLog(), 0,
             "Part animations %s are damaged: they end inside a track; the tracks before it are kept\n",
             file.GetName().c_str());
}
