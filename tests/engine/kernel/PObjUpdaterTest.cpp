/*
 * Tests CPObjUpdater, a task whose Update calls a member function set by SetCallback on a target
 * object. Level counts those calls, with one void method and one method that returns a value. The
 * tests cover updates through the kernel, the type and description it reports, a missing callback
 * or null target, and killing the updater before its target is deleted. The last updater test
 * shows that the reported size depends on the current program. A final test walks the base CPTask
 * through Start, Stop, Kill and Clone.
 */
#include <gtest/gtest.h>

#include "Probes.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PObjUpdater.h"

namespace {

using Names = std::vector<std::string>;

// Count returns a value so that a callback whose result is discarded can be tested.
struct Level {
  int updates = 0;
  int returns = 0;
  void Update() { ++updates; }
  int Count() { return ++returns; }
};

class ObjUpdater : public probes::KernelTest {};

TEST_F(ObjUpdater, CallsTheMemberFunctionOfItsTargetOncePerPass) {
  Level level;
  CPSmartPtr<CPObjUpdater> updater(new CPObjUpdater);
  updater->SetKind(TASK_LEVEL);
  updater->SetCallback(&level, &Level::Update);
  updater->SetPriority(500);
  ASSERT_TRUE(kernel->AddTask(updater));
  ASSERT_TRUE(kernel->RunPass());
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(level.updates, 2);
  EXPECT_EQ(updater->GetTarget(), &level);
  EXPECT_EQ(updater->GetTaskType(), TASK_LEVEL);
  EXPECT_EQ(updater->GetDescription(), "CPObjUpdater");
}

TEST_F(ObjUpdater, IgnoresTheResultAndRunsNothingWithoutACallback) {
  Level level;
  CPObjUpdater updater;
  updater.Update();  // nothing set
  updater.SetCallback(&level, &Level::Count);
  updater.Update();
  EXPECT_EQ(level.returns, 1);
  // The template arguments are spelled out because nullptr gives nothing to deduce Level from.
  // With a null target, Update calls nothing, so updates stays 0.
  updater.SetCallback<Level, void>(nullptr, &Level::Update);
  updater.Update();
  EXPECT_EQ(level.updates, 0);
}

// The updater is killed before its target is deleted. The next pass stops and unlinks it without
// calling into the deleted Level.
TEST_F(ObjUpdater, ACreatorMarksItDeadBeforeItsTargetGoesAway) {
  auto* level = new Level;
  CPSmartPtr<CPObjUpdater> updater(new CPObjUpdater);
  updater->SetCallback(level, &Level::Update);
  ASSERT_TRUE(kernel->AddTask(updater));
  ASSERT_TRUE(kernel->RunPass());
  updater->Kill();
  delete level;
  ASSERT_TRUE(kernel->RunPass());  // stopped and unlinked, not called
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
  EXPECT_FALSE(kernel->RunPass());
}

// SetProgram changes the size that is reported. The test sets Game back so that later tests start
// from the default program.
TEST_F(ObjUpdater, ItsSizeIsTheProgramsConstant) {
  CPObjUpdater updater;
  EXPECT_EQ(updater.GetSize(), 40);
  SetProgram(EProgram::Launcher);
  EXPECT_EQ(updater.GetSize(), 32);
  SetProgram(EProgram::Game);
}

// Stop on a task that never started still marks it dead. Start clears that, but once it has
// started, Kill leaves it running, so a second Start is refused. The test expects Clone to leave
// the copy empty, which releases the "other" probe. The collection then frees it before the test
// ends.
TEST(Task, StartStopAndCloneFollowTheLifeCycle) {
  probes::Task task("t");
  EXPECT_EQ(task.GetPriority(), 5000);
  task.Stop();  // never ran
  EXPECT_TRUE(task.IsDead());
  EXPECT_FALSE(task.IsRunning());
  EXPECT_TRUE(task.Start());
  EXPECT_FALSE(task.IsDead());
  EXPECT_TRUE(task.IsRunning());
  task.Kill();
  EXPECT_FALSE(task.Start());  // still running: refused, nothing changes
  EXPECT_TRUE(task.IsDead());

  CPSmartPtr<CPTask> copy(new probes::Task("other"));
  task.Clone(&copy);
  EXPECT_FALSE(copy);
  CollectGarbage();
}

}  // namespace
