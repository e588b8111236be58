// The intrusive smart pointer that holds engine objects. It owns one
// reference of the held object and has no count of its own.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
class CPSmartPtr {
 public:
  CPSmartPtr() = default;
  CPSmartPtr(std::nullptr_t) {}
  CPSmartPtr(T* object) : m_pObject(object) {
    if (m_pObject) m_pObject->AddRef();
  }
  CPSmartPtr(const CPSmartPtr& other) : CPSmartPtr(other.m_pObject) {}
  CPSmartPtr(CPSmartPtr&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CPSmartPtr(const CPSmartPtr<U>& other) : CPSmartPtr(other.Get()) {}

  ~CPSmartPtr() {
    if (m_pObject) m_pObject->Release();
  }

  // The new object gains its reference before the old one loses its own, so
  // assigning a holder the object it already holds keeps that object alive.
  CPSmartPtr& operator=(T* object) {
    if (object) object->AddRef();
    T* old = std::exchange(m_pObject, object);
    if (old) old->Release();
    return *this;
  }
  CPSmartPtr& operator=(const CPSmartPtr& other) { return *this = other.m_pObject; }
  CPSmartPtr& operator=(CPSmartPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(m_pObject, std::exchange(other.m_pObject, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  CPSmartPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

  // The raw pointer; the count is not touched.
  T* Get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

  friend bool operator==(const CPSmartPtr& a, const CPSmartPtr& b) { return a.m_pObject == b.m_pObject; }
  friend bool operator==(const CPSmartPtr& a, const T* b) { return a.m_pObject == b; }
  friend bool operator==(const CPSmartPtr& a, std::nullptr_t) { return a.m_pObject == nullptr; }

 private:
  T* m_pObject = nullptr;
};
