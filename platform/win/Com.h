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

// The common reference count of an object behind one such interface: it
// starts with the creator's reference and deletes itself at the last Release.
template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ULONG refs_ = 1;
};

inline HRESULT CoInitialize(void* /*reserved*/) { return S_OK; }
inline void CoUninitialize() {}

}  // namespace win
