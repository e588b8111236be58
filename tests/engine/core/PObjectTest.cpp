/*
 * Tests CPObject reference counting, CPSmartPtr and the deferred delete queue g_PendingDeletes
 * that CollectGarbage empties. Release never deletes: once the count reaches zero or below, the
 * object is queued once, and only the next CollectGarbage frees it, even if it was held again in
 * the meantime. Probe adds its name to g_freed in its destructor, so tests can see which objects
 * were freed and in what order. Each fixture test starts with g_freed cleared and ends with a
 * collection that must leave the queue empty. An object that was never queued must be deleted by
 * the test itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZRV_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRV_LEAK_CHECKER 1
#endif
#endif
#ifdef ZRV_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PGarbage.h"

namespace {

// Names of destroyed Probes in destruction order, cleared by SetUp; it is the only record of what
// a collection freed.
std::vector<std::string> g_freed;

class Probe : public CPObject {
 public:
  explicit Probe(std::string name = "probe") : name(std::move(name)) {}
  // Recording the name here is how every test checks that a collection really deleted the object.
  ~Probe() override { g_freed.push_back(name); }
  int GetSize() const override { return 12; }
  // Built from name, so the check on the base holder shows the call reaches the Derived object
  // through the virtual.
  std::string GetDescription() const override { return "Probe - " + name; }
  std::string name;
};

// Needed only to show that a holder of a derived type converts to a holder of its base.
class Derived : public Probe {
 public:
  Derived() : Probe("derived") {}
};

class EngineObject : public ::testing::Test {
 protected:
  void SetUp() override { g_freed.clear(); }
  // Frees whatever a test left queued, so no object survives into the next test; the empty check
  // proves the collection drains the whole queue.
  void TearDown() override {
    CollectGarbage();
    EXPECT_TRUE(g_PendingDeletes.empty());
  }
};

TEST_F(EngineObject, StartsWithNoReferenceAndNotQueued) {
  Probe* p = new Probe;
  EXPECT_EQ(p->GetRefCount(), 0);
  EXPECT_FALSE(p->IsQueued());
  EXPECT_TRUE(g_PendingDeletes.empty());
  delete p;  // never held: nothing else will free it
}

// Copying must not copy the holder count or the queued flag. The original stays queued and is
// freed by TearDown's collection.
TEST_F(EngineObject, ACopyIsANewObjectWithNoHolders) {
  Probe* original = new Probe("original");
  original->Release();  // queued, count -1
  Probe* copy = new Probe(*original);
  EXPECT_EQ(copy->GetRefCount(), 0);
  EXPECT_FALSE(copy->IsQueued());
  *copy = *original;
  EXPECT_EQ(copy->GetRefCount(), 0);
  EXPECT_FALSE(copy->IsQueued());
  // The copy was never queued, so nothing else would delete it.
  delete copy;
}

// A sequence of AddRef ('+') and Release ('-') calls on a new object.
struct RefCase {
  // One character per call, '+' for AddRef and '-' for Release, applied in order to a fresh Probe.
  const char* ops;
  int32_t count;
  bool queued;
};
// Lets gtest show a failing case by its ops string instead of raw bytes.
void PrintTo(const RefCase& c, std::ostream* os) {
  *os << '"' << c.ops << '"';
}

class ReferenceCounting : public EngineObject, public ::testing::WithParamInterface<RefCase> {};

TEST_P(ReferenceCounting, QueuesOnceWhenTheCountReachesZeroOrBelow) {
  const RefCase& c = GetParam();
  Probe* p = new Probe;
  // Trace of "+--": AddRef gives 1, Release gives 0 and queues, the second Release gives -1 but
  // does not queue again, so one queue entry remains.
  for (const char* op = c.ops; *op; ++op) *op == '+' ? p->AddRef() : p->Release();
  EXPECT_EQ(p->GetRefCount(), c.count);
  EXPECT_EQ(p->IsQueued(), c.queued);
  EXPECT_EQ(g_PendingDeletes.size(), c.queued ? 1u : 0u);
  // Release never frees by itself.
  EXPECT_TRUE(g_freed.empty());
  // Queued objects are left for TearDown's collection; deleting them here as well would free them
  // twice.
  if (!c.queued) delete p;
}

INSTANTIATE_TEST_SUITE_P(Transitions, ReferenceCounting,
                         ::testing::Values(RefCase{"-", -1, true},      // released without a holder
                                           RefCase{"+-", 0, true},      // last holder lets go
                                           RefCase{"++-", 1, false},    // one holder left
                                           RefCase{"+--", -1, true},    // released again: not queued twice
                                           RefCase{"+-+", 1, true},     // regained after queueing
                                           RefCase{"+-+-", 0, true}));  // queued only once

TEST_F(EngineObject, AnObjectRegainedAfterQueueingIsFreedAtTheNextCollectionAllTheSame) {
  Probe* p = new Probe("regained");
  p->AddRef();
  p->Release();
  p->AddRef();
  // The count is back to 1 here, yet the object is still in the queue, so this collection deletes
  // it anyway.
  CollectGarbage();
  EXPECT_EQ(g_freed, std::vector<std::string>{"regained"});
}

TEST_F(EngineObject, SmartPointerTakesAndDropsOneReference) {
  Probe* p = new Probe;
  {
    CPSmartPtr<Probe> a(p);
    EXPECT_EQ(p->GetRefCount(), 1);
    CPSmartPtr<Probe> b(a);
    EXPECT_EQ(p->GetRefCount(), 2);
    EXPECT_EQ(a.Get(), p);
    EXPECT_EQ(p->GetRefCount(), 2);  // Get does not count
    CPSmartPtr<Probe> c(std::move(b));
    EXPECT_EQ(p->GetRefCount(), 2);  // a move hands the reference over
    EXPECT_FALSE(b);
  }
  // Leaving the scope destroys a and c; each releases once, so the count goes from 2 to 0 and the
  // object is queued.
  EXPECT_EQ(p->GetRefCount(), 0);
  EXPECT_TRUE(p->IsQueued());
  EXPECT_TRUE(g_freed.empty());
  CollectGarbage();
  EXPECT_EQ(g_freed.size(), 1u);
}

TEST_F(EngineObject, AssignmentReleasesTheOldObjectAndHoldsTheNewOne) {
  Probe* first = new Probe("first");
  Probe* second = new Probe("second");
  CPSmartPtr<Probe> holder(first);
  // Assigning a new object releases the old one (count 1 to 0, queued) and adds a reference to the
  // new one.
  holder = second;
  EXPECT_TRUE(first->IsQueued());
  EXPECT_EQ(second->GetRefCount(), 1);
  CPSmartPtr<Probe> other(new Probe("third"));
  holder = other;
  EXPECT_TRUE(second->IsQueued());
  // Two holders, holder and other, each count once.
  EXPECT_EQ(other->GetRefCount(), 2);
  holder = nullptr;
  EXPECT_EQ(other->GetRefCount(), 1);
  EXPECT_FALSE(holder);
  CollectGarbage();
  // "third" is not freed because other still holds it; the queue frees in the order the objects
  // were queued.
  EXPECT_EQ(g_freed, (std::vector<std::string>{"first", "second"}));
}

TEST_F(EngineObject, AssigningAHolderItsOwnObjectKeepsTheObjectAlive) {
  Probe* p = new Probe;
  CPSmartPtr<Probe> holder(p);
  // The count must stay at 1 throughout, because passing through zero would queue the object even
  // though it is still held.
  holder = p;
  EXPECT_EQ(p->GetRefCount(), 1);
  EXPECT_FALSE(p->IsQueued());
  const CPSmartPtr<Probe>& alias = holder;
  holder = alias;
  EXPECT_EQ(p->GetRefCount(), 1);
  EXPECT_FALSE(p->IsQueued());
  CollectGarbage();
  EXPECT_TRUE(g_freed.empty());
}

// Destroying, nulling and copying an empty holder must not touch the queue.
TEST_F(EngineObject, EmptyHoldersCallNothing) {
  { CPSmartPtr<Probe> empty; }
  CPSmartPtr<Probe> empty;
  empty = nullptr;
  CPSmartPtr<Probe> copy(empty);
  EXPECT_FALSE(copy);
  EXPECT_TRUE(g_PendingDeletes.empty());
}

TEST_F(EngineObject, HoldsADerivedObjectThroughABaseHolder) {
  CPSmartPtr<Derived> derived(new Derived);
  // Converting to the base holder takes its own reference, which gives the count of 2.
  CPSmartPtr<Probe> base(derived);
  EXPECT_EQ(derived->GetRefCount(), 2);
  EXPECT_EQ(base->GetDescription(), "Probe - derived");
  EXPECT_TRUE(base == derived.Get());
}

#ifdef ZRV_LEAK_CHECKER
// Every live object is in the registry scripts' addresses are checked
// against; that must not make a lost object look held to the leak checker.
TEST_F(EngineObject, ALostObjectIsALeakToTheLeakChecker) {
  // Made on a thread of its own, so that no register or stack slot the
  // check reads still holds the plain address: only its inverse comes back.
  uintptr_t hidden = 0;
  // Created on a separate thread that is then joined, so the pointer is kept only as its bitwise
  // inverse.
  std::thread([&hidden] {
    Probe* probe = new Probe("leaked");
    // IsLive looks the pointer up in the object registry. Storing the inverse keeps any plain copy
    // of the address out of this test's memory.
    if (CPObject::IsLive(probe)) hidden = ~reinterpret_cast<uintptr_t>(probe);
  }).join();
  ASSERT_NE(hidden, 0u) << "the registry did not list the new object";
  testing::internal::CaptureStderr();
  // Runs a leak check that can be repeated. It returns nonzero when leaks are found and prints its
  // report to stderr, which is captured here.
  const int leaks = __lsan_do_recoverable_leak_check();
  const std::string report = testing::internal::GetCapturedStderr();
  // The object is freed only after the check, so the leak is real while the check runs but does
  // not outlive the test.
  delete reinterpret_cast<Probe*>(~hidden);
  EXPECT_NE(leaks, 0);
  // The report's allocation stack contains the test body's function name, which shows the leak
  // found is this object.
  EXPECT_THAT(report, testing::HasSubstr("ALostObjectIsALeakToTheLeakChecker"));
}
#endif

}  // namespace
