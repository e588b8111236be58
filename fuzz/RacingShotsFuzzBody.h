// The body of the shot templates file's fuzz target, shared with the test
// that replays its kept inputs. It stops the program (abort) when a promise
// of the factory is broken: every pooled shot is a set-up shot of its
// template's name, and spawning and returning keeps every shot accounted for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "racing/racer/PShot.h"

namespace fuzzbody {

inline void RacingShotsFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  {
    CPSmartPtr<CPShotFactory> factory = new CPShotFactory();
    factory->ParseTemplates(reinterpret_cast<const char*>(data), size, "fuzz");
    std::vector<std::string> names;
    for (const char* name : {"sparks", "super", "x", ""}) {
      const CPShotFactory::ShotList* list = factory->FindTemplates(name);
      if (!list) continue;
      names.push_back(name);
      for (const auto& shot : *list) {
        if (!shot || shot->GetWeaponName() != name) std::abort();
        if (shot->GetDamage() != CPShot::kNoDamage) std::abort();
      }
    }
    const gfx::D3DXVECTOR3 at(0, 0, 0), along(0, 1, 0);
    for (const std::string& name : names) {
      const size_t before = factory->FindTemplates(name)->size();
      factory->Spawn(name, at, along, 1.0f, nullptr, nullptr);
      factory->Spawn(name, at, along, 1.0f, nullptr, nullptr);
      factory->Update();
      factory->ReturnAll();
      // A lone template clones, so its pool can only grow.
      if (factory->FindTemplates(name)->size() < before) std::abort();
    }
  }
  CollectGarbage();
  CollectGarbage();
  SetProgram(EProgram::Game);
}

}  // namespace fuzzbody
