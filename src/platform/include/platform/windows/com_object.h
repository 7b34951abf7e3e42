#pragma once
// The two things every COM object and every COM user of ours needs: reference counting with
// QueryInterface over the interfaces an object implements, and an owning pointer that releases.

#include <unknwn.h>

#include <atomic>
#include <utility>

#include "platform/windows/webview2_interfaces.h"

namespace qv::platform::windows {

// Implements IUnknown for `Interface` and the interfaces it derives from (`Bases`), all
// answered by the same pointer. Created with one reference, which the creator owns.
template <class Interface, class... Bases>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (answers(id)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  static bool answers(REFIID id) {
    using qv::webview2::kInterfaceId;
    using qv::webview2::same_guid;
    return same_guid(id, kInterfaceId<IUnknown>) || same_guid(id, kInterfaceId<Interface>) ||
           (same_guid(id, kInterfaceId<Bases>) || ...);
  }

  std::atomic<ULONG> references_{1};
};

// Owns one reference.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller owns (a new object, or an out-parameter filled by a call).
  static ComRef adopt(T* raw) {
    ComRef ref;
    ref.raw_ = raw;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef share(T* raw) {
    if (raw != nullptr) raw->AddRef();
    return adopt(raw);
  }
  ~ComRef() { reset(); }
  ComRef(const ComRef& other) : raw_(other.raw_) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }

  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For an out-parameter: drops the current reference first.
  T** put() {
    reset();
    return &raw_;
  }
  void reset() {
    if (raw_ != nullptr) std::exchange(raw_, nullptr)->Release();
  }

  // The same object as interface U, or empty when it does not implement U.
  template <class U>
  ComRef<U> query() const {
    ComRef<U> other;
    if (raw_ != nullptr && FAILED(raw_->QueryInterface(qv::webview2::kInterfaceId<U>,
                                                       reinterpret_cast<void**>(other.put())))) {
      other.reset();
    }
    return other;
  }

 private:
  T* raw_ = nullptr;
};

}  // namespace qv::platform::windows
