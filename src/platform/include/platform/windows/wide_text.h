#pragma once
// Conversions between the program's UTF-8 text and the UTF-16 text of the Win32 wide functions,
// and the system's own wording for an error code.

#include <windows.h>

#include <string>
#include <string_view>

namespace qv::platform::windows {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view text);

// FormatMessage's text for a Win32 error code, without the trailing line break; the code in
// decimal when the system has no text for it.
std::string error_text(DWORD code);

// Closes a kernel handle on every path out of a scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace qv::platform::windows
