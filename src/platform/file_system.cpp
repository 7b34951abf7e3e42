// Which file system commands use; compiled on every platform.
#include "platform/file_system.h"

#include <atomic>

namespace qv::platform {
namespace {

std::atomic<FileSystem*> g_override{nullptr};

}  // namespace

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
