// Reference counting for the engine's objects: the shared base with an
// interlocked count, the smart pointer that holds one reference, and the macro
// that gives a class its counting operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  virtual bool Release() const = 0;  // true when this call deleted the object
  virtual int GetRefCt() const = 0;

 protected:
  virtual ~CefBaseRefCounted() = default;
};
using CefBase = CefBaseRefCounted;

// Holds one reference to a counted object; copying adds one, destruction drops one.
// Like std::shared_ptr, a CefRefPtr can be copied, moved and destroyed where T is
// only declared: it keeps the object's counting base beside the typed pointer, so
// headers may hold references to types that only one process defines.
template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : ptr_(p), base_(p) { AddRefIf(); }
  CefRefPtr(const CefRefPtr& other) : ptr_(other.ptr_), base_(other.base_) { AddRefIf(); }
  CefRefPtr(CefRefPtr&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)), base_(std::exchange(other.base_, nullptr)) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : ptr_(other.get()), base_(other.get()) { AddRefIf(); }
  ~CefRefPtr() { ReleaseIf(); }

  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(base_, other.base_);
    return *this;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  operator T*() const { return ptr_; }

 private:
  void AddRefIf() const {
    if (base_) base_->AddRef();
  }
  void ReleaseIf() const {
    if (base_) base_->Release();
  }

  T* ptr_ = nullptr;
  const CefBaseRefCounted* base_ = nullptr;
};

// The count itself, kept by each counted class.
class CefRefCount {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  int Get() const { return count_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<int> count_{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName)                  \
 public:                                                  \
  void AddRef() const override { ref_count_.AddRef(); }   \
  bool Release() const override {                         \
    if (ref_count_.Release()) {                           \
      delete static_cast<const ClassName*>(this);         \
      return true;                                        \
    }                                                     \
    return false;                                         \
  }                                                       \
  int GetRefCt() const override { return ref_count_.Get(); } \
                                                          \
 private:                                                 \
  CefRefCount ref_count_
