// Which file system commands use; compiled on every platform.
#include "platform/file_system.h"

#include <atomic>
#include <system_error>

namespace qv::platform {
namespace {

std::atomic<FileSystem*> g_override{nullptr};

}  // namespace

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
