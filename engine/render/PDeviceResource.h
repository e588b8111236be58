// Objects that own device objects which do not survive a reset of the
// Direct3D device carry this mix-in: it keeps them in one process-wide list,
// in creation order, which the renderer's reset tells before and after.
#pragma once

#include <cstddef>
#include <list>

class CPDeviceResource {
 public:
  // Appends this object to the list.
  CPDeviceResource();
  // A copy is another resource with an entry of its own.
  CPDeviceResource(const CPDeviceResource&);
  CPDeviceResource& operator=(const CPDeviceResource&) { return *this; }

  // Release or invalidate what depends on the current device.
  virtual void OnLostDevice() = 0;
  // Recreate or revalidate it.
  virtual void OnResetDevice() = 0;
  // Takes the entry out of the list.
  virtual ~CPDeviceResource();

 private:
  std::list<CPDeviceResource*>::iterator m_Entry;
};

// OnLostDevice / OnResetDevice on every listed object, oldest first. A
// resource destroyed by an earlier callback is not called.
void LoseAllDeviceResources();
void ResetAllDeviceResources();
// How many resources are listed.
size_t CountDeviceResources();
