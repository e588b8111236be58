#include "engine/kernel/PGarbage.h"

#include "engine/core/PObject.h"

namespace {
// Constant-initialised storage whose destructor never runs: global smart
// pointers release their objects after main returns, and must still find a
// live list then.
union PendingStorage {
  constexpr PendingStorage() : list() {}
  ~PendingStorage() {}
  std::vector<CPObject*> list;
};
constinit PendingStorage g_storage;
}  // namespace

std::vector<CPObject*>& g_PendingDeletes = g_storage.list;

void CollectGarbage() {
  std::vector<CPObject*> batch;
  batch.swap(g_PendingDeletes);
  for (CPObject* object : batch) delete object;
  // Keep the larger buffer for the next pass, unless destructors have already
  // started a new batch in the emptied list.
  if (g_PendingDeletes.empty()) {
    batch.clear();
    g_PendingDeletes.swap(batch);
  }
}
