// The bodies of the fuzz targets for the launcher's scene data, shared with
// the regression test that replays every kept input through them. They stop
// the program (abort) when a promise of the readers is broken: an index
// beyond its frame's vertices, a frame shown that the animation does not
// have, counts that differ from what is written.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "fuzz/FuzzBodies.h"

namespace fuzzbody {

// The input is a vertex-animation field, read through the animation cache
// and played by an animated object at a few running times.
inline void VertexAnimation(const uint8_t* data, size_t size) {
  if (!WriteScratch("anim.bin", data, size)) return;
  win::ClearPathCache();
  SetProgram(EProgram::Launcher);
  {
    CPAnimationCache cache;
    CPDataFile file("anim.bin");
    if (FAILED(file.Load())) return;
    CPSmartPtr<CPAnimation> animation = cache.Get("fuzz", file);
    for (const SPAnimationFrame& frame : animation->GetFrames())
      for (uint16_t index : frame.indices)
        if (index >= frame.vertices.size()) std::abort();

    CPSmartPtr<CPGameObject> owner = new CPGameObject("owner");
    CPSmartPtr<CPAnimatedObject> part = new CPAnimatedObject;
    part->SetOwner(owner.Get());
    part->AddAnimation("fuzz", animation);
    SPAnimationRequest request;
    request.name = "fuzz";
    request.loopLimit = 2;
    request.reportFrame = 1;
    part->SetAnimation(request, true);
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
    for (double t : {0.0, 0.05, 0.5, 1.0, 3.0, 1e6, -1.0}) {
      g_TotalTime = t;
      const int v = part->GetVertexCount();
      const int i = part->GetIndexCount();
      if (part->GetCurrentFrame() >= animation->GetFrameCount()) std::abort();
      vertices.assign(static_cast<size_t>(v), SPVertex{});
      indices.assign(static_cast<size_t>(i), 0);
      part->WriteVertices(vertices.data(), indices.data(), 0);
      if (part->GetVertexCount() != v || part->GetIndexCount() != i) std::abort();
    }
    g_TotalTime = 0.0;
    part->SetOwner(nullptr);
  }
  SetProgram(EProgram::Game);
  while (!g_PendingDeletes.empty()) CollectGarbage();
}

// The input is an object description: parsed into an object's document,
// walked, and copied by a clone.
inline void Description(const uint8_t* data, size_t size) {
  if (!win::CreateDirectories("Data/Descriptions") || !WriteScratch("Data/Descriptions/x.xml", data, size))
    return;
  win::ClearPathCache();
  SetProgram(EProgram::Launcher);
  {
    CPSmartPtr<CPGameObject> object = new CPGameObject("described");
    object->descriptionName = "x.xml";
    if (object->LoadDescription()) {
      size_t elements = 0;
      for (const TiXmlNode* node = object->GetDescriptionDocument().FirstChild(); node;
           node = node->NextSibling())
        elements += node->ToElement() != nullptr;
      CPSmartPtr<CPGameObject> clone = new CPGameObject("");
      clone->CloneFrom(object);
      size_t copied = 0;
      for (const TiXmlNode* node = clone->GetDescriptionDocument().FirstChild(); node;
           node = node->NextSibling())
        copied += node->ToElement() != nullptr;
      if (copied != elements) std::abort();
    }
  }
  SetProgram(EProgram::Game);
  while (!g_PendingDeletes.empty()) CollectGarbage();
}

}  // namespace fuzzbody
