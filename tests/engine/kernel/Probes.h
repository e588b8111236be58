// Tasks and objects that write what happens to them into one shared log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PTask.h"
#include "platform/win/Messages.h"

namespace probes {

// A function-local static, so every probe and test shares one log. KernelTest::SetUp clears it.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The log entries that start with the given prefix, prefix removed.
inline std::vector<std::string> Entries(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : Log()) {
    // rfind(prefix, 0) == 0 is a starts-with test. With "update:", the entry "update:a" yields
    // "a".
    if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
  }
  return out;
}

// Logs "free:" from its destructor, so tests can see exactly when collection deletes it.
class Object : public CPObject {
 public:
  explicit Object(std::string name) : name(std::move(name)) {}
  ~Object() override { Log().push_back("free:" + name); }
  int GetSize() const override { return 12; }
  std::string GetDescription() const override { return "Object - " + name; }
  std::string name;
};

// Logs each lifecycle hook with its name before calling the base class. The public fields let a
// test refuse Start, log releases or run code inside Update.
class Task : public CPTask {
 public:
  explicit Task(std::string name, int32_t priority = kDefaultPriority) : name(std::move(name)) {
    SetPriority(priority);
  }
  ~Task() override { Log().push_back("free:" + name); }
  int GetSize() const override { return 16; }
  std::string GetDescription() const override { return "Task - " + name; }
  // The entry is logged before the base Release, which may queue this object for deletion.
  void Release() override {
    if (logReleases) Log().push_back("release:" + name);
    CPTask::Release();
  }
  bool Start() override {
    Log().push_back("start:" + name);
    // When refusing, it returns false without calling the base Start, so the task never becomes
    // running.
    return refuseStart ? false : CPTask::Start();
  }
  void OnSuspend() override { Log().push_back("suspend:" + name); }
  void Update() override {
    Log().push_back("update:" + name);
    // A copy: the callback may replace itself.
    if (std::function<void()> callback = onUpdate) callback();
  }
  void OnResume() override { Log().push_back("resume:" + name); }
  void Stop() override {
    Log().push_back("stop:" + name);
    CPTask::Stop();
  }
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  std::string name;
  bool refuseStart = false;
  bool logReleases = false;
  std::function<void()> onUpdate;
};

// A kernel with a clean message queue and an active application; frees what
// the test left queued.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    win::testing::ResetMessages();
    g_AppActive = true;
    kernel = new CPKernel;
  }
  // The kernel may already be deleted and null here, which delete allows. Collecting twice frees
  // the objects that the first collection queued, such as a freed parent's child. Only then can
  // the pending list be expected empty.
  void TearDown() override {
    delete kernel;
    win::testing::ResetMessages();
    g_AppActive = true;
    CollectGarbage();
    CollectGarbage();
    EXPECT_TRUE(g_PendingDeletes.empty());
  }

  // EXPECT_TRUE is used because an ASSERT cannot appear in a function that returns a value.
  CPSmartPtr<Task> Add(const std::string& name, int32_t priority) {
    CPSmartPtr<Task> task(new Task(name, priority));
    EXPECT_TRUE(kernel->AddTask(task));
    return task;
  }

  std::vector<std::string> ActiveNames() const {
    std::vector<std::string> names;
    // The static_cast is valid only while every listed task is a probes::Task. Tests that list a
    // CPGlobalTimer do not call this.
    for (const auto& t : kernel->GetActiveTasks()) names.push_back(static_cast<Task*>(t.Get())->name);
    return names;
  }

  CPKernel* kernel = nullptr;
};

}  // namespace probes
