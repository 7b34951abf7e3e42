// Which file system commands use; compiled on every platform.
#include "platform/file_system.h"

#include <atomic>
#include <system_error>

namespace qv::platform {
namespace {

std::atomic<FileSystem*> g_override{nullptr};

// The standard library's error as a file failure: refused access and busy files are told apart,
// as each system's own failures are.
FileFailure failure_of(const std::error_code& ec) {
  const bool denied = ec == std::errc::permission_denied ||
                      ec == std::errc::operation_not_permitted ||
                      ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
  return FileFailure{ec.message(), denied};
}

}  // namespace

FileResult<void> FileSystem::create_directories(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(failure_of(ec));
  return {};
}

FileResult<std::filesystem::file_time_type> FileSystem::modified_time(
    const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return std::unexpected(FileFailure{ec.message()});
  if (std::filesystem::is_symlink(status)) {
    return std::unexpected(FileFailure{"a link, not a file"});
  }
  auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::unexpected(FileFailure{ec.message()});
  return time;
}

std::vector<std::filesystem::path> FileSystem::remove_own_temporaries(
    const std::filesystem::path&) {
  return {};
}

FileSystem& system_file_system() {
  if (FileSystem* injected = g_override.load(std::memory_order_acquire)) return *injected;
  return native_file_system();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& files)
    : previous_(g_override.exchange(&files, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() {
  g_override.store(previous_, std::memory_order_release);
}

}  // namespace qv::platform
