// The engine object: the reference-counted root of nearly every engine class.
//
// A new object starts with a count of 0; its first holder takes the first
// reference. Dropping the count to zero never frees the object on the spot:
// it is queued for deletion and freed by the next CollectGarbage, at the end
// of the kernel pass (engine/kernel/PGarbage.h). Both programs behave alike.
#pragma once

#include <cstdint>
#include <string>

class CPObject {
 public:
  CPObject();
  // A copy is a new object: no holders yet, not queued. Assigning one object
  // to another leaves the count and the queued flag of each alone.
  CPObject(const CPObject&);
  CPObject& operator=(const CPObject&) { return *this; }
  virtual ~CPObject();

  // Takes a reference.
  virtual void AddRef();
  // Drops a reference; at zero or below the object is queued for deletion
  // once. Releasing a queued object only lowers its count.
  virtual void Release();
  // The size of the concrete object: a constant of each class.
  virtual int GetSize() const = 0;
  // The class name, or for named resources "<class> - <name>".
  virtual std::string GetDescription() const = 0;

  int32_t GetRefCount() const { return m_nRefCount; }

  // Whether an address is an engine object that exists now (made and not
  // yet deleted). Addresses that come back from scripts are checked with it
  // before they are used.
  static bool IsLive(const void* address);
  bool IsQueued() const { return m_bQueued; }

 private:
  bool m_bQueued = false;
  int32_t m_nRefCount = 0;
};
