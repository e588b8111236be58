// A shot template that records every launch, for tests of the code that
// spawns shots: each launch (and each clone's) lands in one shared log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "racing/racer/PShot.h"

namespace racertest {

struct LaunchRecord {
  std::string name;
  gfx::D3DXVECTOR3 position;
  gfx::D3DXVECTOR3 direction;
  float damage;
  CPGameObject* owner;
  void* extra;
};

using LaunchLog = std::shared_ptr<std::vector<LaunchRecord>>;

class RecordingShot : public CPShot {
 public:
  RecordingShot(const std::string& name, LaunchLog log) : CPShot(name), m_Log(std::move(log)) {}

  CPSmartPtr<CPShot> Clone() override { return new RecordingShot(m_Name, m_Log); }
  bool Update() override { return false; }
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction, float damage,
              CPSmartPtr<CPGameObject> owner, void* extra) override {
    m_Log->push_back(LaunchRecord{m_Name, position, direction, damage, owner.Get(), extra});
    CPShot::Launch(position, direction, damage, std::move(owner), extra);
  }

 private:
  LaunchLog m_Log;
};

// Gives the factory one recording template of each name, all writing to
// the returned log.
inline LaunchLog RecordTemplates(CPShotFactory& factory, const std::vector<std::string>& names) {
  LaunchLog log = std::make_shared<std::vector<LaunchRecord>>();
  for (const std::string& name : names) factory.AddTemplate(name, new RecordingShot(name, log));
  return log;
}

// The names of the launches, in order.
inline std::vector<std::string> Names(const LaunchLog& log) {
  std::vector<std::string> names;
  for (const LaunchRecord& record : *log) names.push_back(record.name);
  return names;
}

}  // namespace racertest
