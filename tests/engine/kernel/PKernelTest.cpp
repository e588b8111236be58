/*
 * Tests CPKernel's scheduling through probe tasks that log each hook into one shared log. Every
 * test gets a fresh kernel and a clean message queue from KernelTest. Each test then compares the
 * log, or the names on the active list, with the expected order. The tests cover priority order,
 * refusals in AddTask, suspend and resume, the handling of dead tasks, the list changing during a
 * pass, collection at the end of a pass, inactive passes and how Execute's loop ends. They also
 * cover the window messages that end the loop and the order in which the destructor releases
 * tasks.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "Probes.h"
#include "engine/kernel/PGlobalTimer.h"

namespace {

using probes::Entries;
using probes::Log;
using probes::Task;
using Names = std::vector<std::string>;

class Kernel : public probes::KernelTest {};

// ---- ordering ---------------------------------------------------------------

struct OrderCase {
  // Task i is added i-th, so insertion order is index order.
  std::vector<int32_t> priorities;  // task i is named "t<i>"
  Names order;
};
// Lets gtest name a failing case by its priorities.
void PrintTo(const OrderCase& c, std::ostream* os) {
  for (int32_t p : c.priorities) *os << p << ' ';
}

class KernelOrder : public probes::KernelTest, public ::testing::WithParamInterface<OrderCase> {};

// Example: {20, 10, 20} puts t1 first. t0 and t2 tie at 20 and keep their insertion order. The
// pass must update the tasks in the same order as the list.
TEST_P(KernelOrder, RunsByAscendingPriorityThenInsertionOrder) {
  const OrderCase& c = GetParam();
  for (size_t i = 0; i < c.priorities.size(); ++i) Add("t" + std::to_string(i), c.priorities[i]);
  EXPECT_EQ(ActiveNames(), c.order);
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), c.order);
}

// The cases cover very large, equal and negative priorities. For example, {-3, 0, -7} runs t2,
// then t0, then t1.
INSTANTIATE_TEST_SUITE_P(Priorities, KernelOrder,
                         ::testing::Values(OrderCase{{20, 10, 20}, {"t1", "t0", "t2"}},
                                           OrderCase{{10000, 10, 12, 12, 20, 150, 9000},
                                                     {"t1", "t2", "t3", "t4", "t5", "t6", "t0"}},
                                           OrderCase{{5, 5, 5}, {"t0", "t1", "t2"}},
                                           OrderCase{{-3, 0, -7}, {"t2", "t0", "t1"}}));

TEST_F(Kernel, AddTaskRefusesNullRefusedAndRunningTasks) {
  EXPECT_FALSE(kernel->AddTask(nullptr));

  CPSmartPtr<Task> refused(new Task("refused"));
  refused->refuseStart = true;
  EXPECT_FALSE(kernel->AddTask(refused));
  EXPECT_TRUE(kernel->GetActiveTasks().empty());

  CPSmartPtr<Task> once = Add("once", 10);
  EXPECT_TRUE(once->IsRunning());
  EXPECT_FALSE(kernel->AddTask(once));  // already running
  EXPECT_EQ(ActiveNames(), Names{"once"});
  // One reference is held by the test's smart pointer and one by the active list. The refused
  // AddTask did not add a third.
  EXPECT_EQ(once->GetRefCount(), 2);  // ours and the list's
}

// A raw new task starts with no owner. The refused AddTask takes a reference and then drops it,
// which queues the task for deletion. The task is freed only when the garbage is collected.
TEST_F(Kernel, ATaskNobodyElseHoldsIsFreedWhenRefused) {
  Task* refused = new Task("refused");
  refused->refuseStart = true;
  EXPECT_FALSE(kernel->AddTask(refused));
  EXPECT_TRUE(refused->IsQueued());
  CollectGarbage();
  EXPECT_EQ(Entries("free:"), Names{"refused"});
}

// ---- suspend and resume -----------------------------------------------------

TEST_F(Kernel, SuspendingAnInactiveTaskOrResumingAnUnsuspendedOneCallsNothing) {
  // None of these calls may reach a hook or move a list entry: a stranger not in any list, an
  // active task that is not suspended, and null.
  CPSmartPtr<Task> active = Add("active", 10);
  CPSmartPtr<Task> stranger(new Task("stranger"));
  Log().clear();
  kernel->SuspendTask(stranger);
  kernel->ResumeTask(active);
  kernel->ResumeTask(stranger);
  kernel->SuspendTask(nullptr);
  kernel->ResumeTask(nullptr);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(ActiveNames(), Names{"active"});
  EXPECT_TRUE(kernel->GetSuspendedTasks().empty());
}

// ResumeTask reinserts the task after the tasks of equal priority. So a (10) lands behind b (10)
// and ahead of c (20).
TEST_F(Kernel, ASuspendedTaskSkipsPassesAndComesBackBehindItsEquals) {
  CPSmartPtr<Task> a = Add("a", 10);
  Add("b", 10);
  Add("c", 20);
  kernel->SuspendTask(a);
  EXPECT_EQ(Entries("suspend:"), Names{"a"});
  EXPECT_EQ(ActiveNames(), (Names{"b", "c"}));
  ASSERT_EQ(kernel->GetSuspendedTasks().size(), 1u);

  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), (Names{"b", "c"}));

  Log().clear();
  kernel->ResumeTask(a);
  EXPECT_EQ(Log(), Names{"resume:a"});  // Start is not called again
  EXPECT_EQ(ActiveNames(), (Names{"b", "a", "c"}));
  EXPECT_TRUE(kernel->GetSuspendedTasks().empty());
  // The suspended list's reference has moved back to the active list, so the count stays at 2.
  EXPECT_EQ(a->GetRefCount(), 2);
}

TEST_F(Kernel, SuspendingATaskListedTwiceTakesEveryEntryAndResumesItOnce) {
  // A task whose Start never refuses (the timer's kind) can be listed twice.
  class Twice : public Task {
   public:
    // Start returns true without calling the base Start, so the task never counts as running and
    // can be added twice.
    Twice() : Task("twice", 10) {}
    bool Start() override { return true; }
  };
  CPSmartPtr<Task> twice(new Twice);
  ASSERT_TRUE(kernel->AddTask(twice));
  ASSERT_TRUE(kernel->AddTask(twice));
  Add("other", 10);
  EXPECT_EQ(ActiveNames(), (Names{"twice", "twice", "other"}));
  // Both entries leave the active list, but the suspended list holds the task once. Resuming it
  // therefore inserts only one entry, behind the equal-priority other.
  kernel->SuspendTask(twice);
  EXPECT_EQ(ActiveNames(), Names{"other"});
  EXPECT_EQ(kernel->GetSuspendedTasks().size(), 1u);
  kernel->ResumeTask(twice);
  EXPECT_EQ(ActiveNames(), (Names{"other", "twice"}));
}

// KillAllTasks reaches only the active list, so the suspended task is not marked dead.
TEST_F(Kernel, KillAllTasksLeavesSuspendedTasksAlone) {
  CPSmartPtr<Task> a = Add("a", 10);
  CPSmartPtr<Task> b = Add("b", 20);
  kernel->SuspendTask(a);
  kernel->KillAllTasks();
  EXPECT_FALSE(a->IsDead());
  EXPECT_TRUE(b->IsDead());
}

// ---- dead tasks ---------------------------------------------------------------

TEST_F(Kernel, DeadTasksAreStoppedAndUnlinkedInTheNextPassAndFreedAtItsEnd) {
  // b is stopped at its own place in the walk but freed only after the last update. The pass
  // releases the list's reference, and collection at the end of the pass frees b.
  Add("a", 10);
  Task* b = new Task("b", 20);
  ASSERT_TRUE(kernel->AddTask(b));  // the list holds the only reference
  Add("c", 30);
  b->Kill();
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Log(), (Names{"update:a", "stop:b", "update:c", "free:b"}));
  EXPECT_EQ(ActiveNames(), (Names{"a", "c"}));
}

// A task stopped from outside is dead and no longer running. Once the next pass has unlinked it,
// AddTask restarts it and clears the dead flag.
TEST_F(Kernel, ATaskStoppedByItsCreatorCanBeStartedAgain) {
  CPSmartPtr<Task> task = Add("t", 10);
  task->Stop();
  EXPECT_TRUE(task->IsDead());
  EXPECT_FALSE(task->IsRunning());
  ASSERT_TRUE(kernel->RunPass());  // unlinked
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
  EXPECT_TRUE(kernel->AddTask(task));
  EXPECT_FALSE(task->IsDead());
  EXPECT_TRUE(task->IsRunning());
}

// b, which comes after a in the walk, is stopped in this pass without being updated. a has already
// been passed, so it stays listed until the next pass stops it.
TEST_F(Kernel, ATaskKilledDuringTheWalkStopsInTheSamePassWhenItComesLater) {
  CPSmartPtr<Task> a = Add("a", 10);
  Add("b", 20);
  a->onUpdate = [this] { kernel->KillAllTasks(); };
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), Names{"a"});
  EXPECT_EQ(Entries("stop:"), Names{"b"});
  EXPECT_EQ(ActiveNames(), Names{"a"});  // a is stopped in the next pass
}

// ---- the list changing during the walk ---------------------------------------

TEST_F(Kernel, ATaskAddedBehindTheCurrentOneRunsInTheSamePassOthersFromTheNext) {
  // Added during a's update, behind (20) lands after the current position and runs in this pass.
  // ahead (5) lands before it and first runs in the next pass.
  CPSmartPtr<Task> a = Add("a", 10);
  Add("c", 30);
  CPSmartPtr<Task> behind(new Task("behind", 20));
  CPSmartPtr<Task> ahead(new Task("ahead", 5));
  a->onUpdate = [&] {
    // The callback clears itself so the additions happen once. This is why the probe's Update
    // calls a copy of the callback.
    a->onUpdate = nullptr;
    kernel->AddTask(behind);
    kernel->AddTask(ahead);
  };
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), (Names{"a", "behind", "c"}));
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), (Names{"ahead", "a", "behind", "c"}));
}

// a suspends itself and b while it runs. The walk must step from a to c without touching the
// entries it removed.
TEST_F(Kernel, TasksSuspendedDuringTheWalkAreSkippedSafely) {
  CPSmartPtr<Task> a = Add("a", 10);
  CPSmartPtr<Task> b = Add("b", 20);
  CPSmartPtr<Task> c = Add("c", 30);
  // a suspends itself and the task after it while it runs.
  a->onUpdate = [&] {
    kernel->SuspendTask(a);
    kernel->SuspendTask(b);
  };
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), (Names{"a", "c"}));
  EXPECT_EQ(ActiveNames(), Names{"c"});
  EXPECT_EQ(kernel->GetSuspendedTasks().size(), 2u);

  // Resumed in the middle of a walk, behind the running task: runs at once.
  a->onUpdate = nullptr;
  b->onUpdate = nullptr;
  // Suspending and resuming c moves it to the front under its new priority 5. When c resumes b, b
  // (20) lands behind the running task and runs in the same pass, while a stays suspended.
  c->SetPriority(5);
  kernel->SuspendTask(c);
  kernel->ResumeTask(c);
  c->onUpdate = [&] { kernel->ResumeTask(b); };
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("update:"), (Names{"c", "b"}));
}

// ---- collection ---------------------------------------------------------------

TEST_F(Kernel, ObjectsReleasedDuringAPassAreFreedAtItsEndActiveOrNot) {
  // An object released during the pass stays alive until every update has run. The second half
  // shows that an inactive pass still collects.
  CPSmartPtr<Task> a = Add("a", 10);
  Add("b", 20);
  probes::Object* shot = new probes::Object("shot");
  shot->AddRef();
  a->onUpdate = [&] {
    shot->Release();
    EXPECT_EQ(shot->name, "shot");  // still readable for the rest of the pass
  };
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Log(), (Names{"update:a", "update:b", "free:shot"}));

  a->onUpdate = nullptr;
  g_AppActive = false;
  (new probes::Object("inactive"))->Release();
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Log(), Names{"free:inactive"});
}

// Freeing the parent releases its child's last reference and queues the child. A collection does
// not free what it queues itself, so the child waits for the next pass.
TEST_F(Kernel, AParentFreedInOnePassFreesItsLastChildInTheNext) {
  class Parent : public probes::Object {
   public:
    Parent() : Object("parent"), child(new probes::Object("child")) {}
    CPSmartPtr<probes::Object> child;
  };
  Add("a", 10);
  (new Parent)->Release();
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("free:"), Names{"parent"});
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Entries("free:"), Names{"child"});
}

// Objects are freed in the order they were queued: first in, first out.
TEST_F(Kernel, CollectionFreesInQueueingOrder) {
  for (const char* name : {"x", "y", "z"}) (new probes::Object(name))->Release();
  CollectGarbage();
  EXPECT_EQ(Entries("free:"), (Names{"x", "y", "z"}));
}

// ---- inactive passes ---------------------------------------------------------

TEST_F(Kernel, InactivePassesRunNoTaskZeroTheFrameTimeAndStillPumpMessages) {
  // The counter is static because the window procedure is a lambda with no captures, which
  // converts to a plain function pointer.
  static int s_dispatched;
  s_dispatched = 0;
  const auto window = reinterpret_cast<win::HWND>(0x10);
  win::SetWindowProc(window, [](win::HWND, UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {
    ++s_dispatched;
    return 0;
  });
  Add("a", 10);
  for (int i = 0; i < 3; ++i) win::PostMessage(window, win::WM_SETCURSOR, 0, 0);
  g_AppActive = false;
  g_FrameDelta = 0.25f;
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());
  // Three messages are posted but only one is dispatched per pass. The one still queued is cleared
  // by TearDown.
  EXPECT_EQ(s_dispatched, 1);  // one message per pass
  EXPECT_EQ(g_FrameDelta, 0.0f);
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(s_dispatched, 2);
  EXPECT_TRUE(Log().empty());
}

// ---- the end of the loop ----------------------------------------------------

// The game's window procedure, as far as the kernel is concerned.
win::LRESULT ClosingWindowProc(win::HWND, UINT message, win::WPARAM wParam, win::LPARAM) {
  // WM_CLOSE and WM_DESTROY post the quit message and kill every active task. WM_SIZE clears
  // g_AppActive for SIZE_MINIMIZED and SIZE_MAXHIDE and sets it for any other size.
  switch (message) {
    case win::WM_CLOSE:
    case win::WM_DESTROY:
      win::PostQuitMessage(0);
      if (g_pKernel) g_pKernel->KillAllTasks();
      return 0;
    case win::WM_SIZE:
      g_AppActive = !(wParam == win::SIZE_MINIMIZED || wParam == win::SIZE_MAXHIDE);
      return 0;
    default:
      return 0;
  }
}

const auto kWindow = reinterpret_cast<win::HWND>(0x20);

// With an empty active list, RunPass returns false, so Execute's loop stops on its first pass.
TEST_F(Kernel, TheLoopEndsAtOnceWhenTheActiveListIsEmpty) {
  EXPECT_FALSE(kernel->RunPass());
  kernel->Execute();  // returns
}

// a kills itself in its third update. The next pass stops and unlinks it, the list is empty, and
// Execute returns without any quit message.
TEST_F(Kernel, TheLoopEndsWithoutAQuitMessageWhenEveryTaskDies) {
  CPSmartPtr<Task> a = Add("a", 10);
  int passes = 0;
  a->onUpdate = [&] {
    if (++passes == 3) a->Kill();
  };
  kernel->Execute();
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(Entries("stop:"), Names{"a"});
}

// The close is dispatched while the pass pumps messages, before any update. Every task is killed,
// then stopped and unlinked in that same pass. The next pass fetches the quit message, and with
// nothing left it returns false.
TEST_F(Kernel, ClosingWhileActiveStopsTasksInThatPassAndEndsInTheNext) {
  win::SetWindowProc(kWindow, &ClosingWindowProc);
  Add("a", 10);
  Add("b", 20);
  win::PostMessage(kWindow, win::WM_CLOSE, 0, 0);
  Log().clear();
  ASSERT_TRUE(kernel->RunPass());  // close handled: every task stopped and unlinked
  EXPECT_EQ(Entries("stop:"), (Names{"a", "b"}));
  EXPECT_TRUE(Entries("update:").empty());
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
  EXPECT_FALSE(kernel->RunPass());  // quit fetched, nothing left
  win::MSG msg;
  EXPECT_FALSE(win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE));
}

// Once the quit message has been fetched, later passes no longer dispatch messages. The loop still
// runs while a live task remains, and it ends the pass after a is killed and unlinked.
TEST_F(Kernel, MessagesAfterTheQuitMessageAreNotHandled) {
  static int s_dispatched;
  s_dispatched = 0;
  win::SetWindowProc(kWindow, [](win::HWND, UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {
    ++s_dispatched;
    return 0;
  });
  CPSmartPtr<Task> a = Add("a", 10);
  win::PostQuitMessage(0);
  ASSERT_TRUE(kernel->RunPass());  // quit fetched; a still alive keeps the loop going
  win::PostMessage(kWindow, win::WM_SETCURSOR, 0, 0);
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(s_dispatched, 0);
  a->Kill();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_FALSE(kernel->RunPass());
}

// The timer is suspended, so the close stops only a, and the raw-pointer a is freed at the end of
// that pass. The timer stays on the suspended list until the kernel is deleted.
TEST_F(Kernel, ClosingWhileMinimisedEndsTheLoopWithTheSameShutdown) {
  win::SetWindowProc(kWindow, &ClosingWindowProc);
  CPSmartPtr<CPGlobalTimer> timer(new CPGlobalTimer);
  timer->SetPriority(10);
  ASSERT_TRUE(kernel->AddTask(timer));
  Task* a = new Task("a", 20);
  ASSERT_TRUE(kernel->AddTask(a));
  ASSERT_TRUE(kernel->RunPass());

  // Minimise: the window procedure suspends the timer and deactivates.
  kernel->SuspendTask(timer);
  win::PostMessage(kWindow, win::WM_SIZE, win::SIZE_MINIMIZED, 0);
  ASSERT_TRUE(kernel->RunPass());
  ASSERT_FALSE(g_AppActive);

  win::PostMessage(kWindow, win::WM_CLOSE, 0, 0);
  Log().clear();
  int passes = 0;
  while (kernel->RunPass() && passes < 10) ++passes;
  EXPECT_EQ(passes, 1);  // the close, then the quit message ends the loop
  EXPECT_EQ(Log(), (Names{"stop:a", "free:a"}));
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
  EXPECT_EQ(kernel->GetSuspendedTasks().size(), 1u);  // released with the kernel
}

// The test drops its own references first, so the kernel's releases are the last ones. The log
// then shows the suspended list being released before the active one, and g_pKernel being cleared.
TEST_F(Kernel, DestructorReleasesSuspendedTasksThenActiveOnes) {
  CPSmartPtr<Task> s(new Task("suspended", 10));
  ASSERT_TRUE(kernel->AddTask(s));
  kernel->SuspendTask(s);
  CPSmartPtr<Task> a = Add("active", 20);
  s->logReleases = a->logReleases = true;
  a = nullptr;
  s = nullptr;
  Log().clear();
  delete kernel;
  kernel = nullptr;
  EXPECT_EQ(Entries("release:"), (Names{"suspended", "active"}));
  EXPECT_EQ(g_pKernel, nullptr);
}

// The constructor registers the kernel in g_pKernel.
TEST_F(Kernel, StoresTheWindowAndInstance) {
  EXPECT_EQ(g_pKernel, kernel);
  const auto instance = reinterpret_cast<win::HINSTANCE>(0x40);
  kernel->SetWindow(kWindow, instance);
  EXPECT_EQ(kernel->GetWindow(), kWindow);
  EXPECT_EQ(kernel->GetInstance(), instance);
}

}  // namespace
