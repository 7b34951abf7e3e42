#pragma once
// The system's errors as file failures, and a descriptor closed on every path out of a scope.

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_system.h"

namespace qv::platform::linux_files {

// Access refused, or the file is busy: the Windows codes 5 and 32 map here.
inline bool is_denied_or_busy(int code) {
  return code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY;
}

inline FileFailure failure_of(int code) {
  return FileFailure{std::generic_category().message(code), is_denied_or_busy(code)};
}

inline FileFailure failure_of(const std::error_code& ec) {
  return FileFailure{ec.message(), is_denied_or_busy(ec.value())};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a late write error (reported by close) is not lost.
  int close_now() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace qv::platform::linux_files
