// Deferred deletion. Engine objects released to a count of zero are queued
// here and freed together at the end of the kernel pass, so code that drops
// an object in the middle of a pass may go on using raw pointers to it until
// the pass ends, and destructors never run inside a task's Update.
#pragma once

#include <vector>

class CPObject;

// The objects queued so far, in the order they were queued. The list lives
// for the whole run and is never destroyed, so objects released while the
// program's globals are torn down still find it.
extern std::vector<CPObject*>& g_PendingDeletes;

// Frees every object queued so far, in queueing order. Objects that their
// destructors release are queued again and wait for the next collection.
void CollectGarbage();
