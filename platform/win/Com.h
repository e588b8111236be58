// The little of COM the platform layers keep: the reference-counted
// interface root their objects share, and the thread's COM initialisation,
// which has nothing to do here but keeps the programs' start-up order visible.
#pragma once

#include "platform/win/WinTypes.h"

namespace win {

class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

inline HRESULT CoInitialize(void* /*reserved*/) { return S_OK; }
inline void CoUninitialize() {}

}  // namespace win
