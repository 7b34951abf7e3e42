#include "system/target_lock.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace qv {
namespace {

// Within the process, workers wait on a mutex rather than poll the lock file against each other.
std::timed_mutex& process_lock() {
  static std::timed_mutex lock;
  return lock;
}

class HeldTargetFiles final : public TargetFilesLock {
 public:
  HeldTargetFiles(std::unique_lock<std::timed_mutex> in_process,
                  std::unique_ptr<platform::FileLock> across_processes)
      : in_process_(std::move(in_process)), across_processes_(std::move(across_processes)) {}

 private:
  // Let go in reverse order: the file first, then the workers of this process.
  std::unique_lock<std::timed_mutex> in_process_;
  std::unique_ptr<platform::FileLock> across_processes_;
};

SetupError still_held(const std::filesystem::path& guarded, std::chrono::milliseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  return SetupError::io(
      platform::display_path(guarded),
      "outra cópia do aplicativo está alterando este arquivo e não o liberou em " +
          std::to_string(seconds) + " s");
}

}  // namespace

Result<std::unique_ptr<platform::FileLock>> take_lock_file(const std::filesystem::path& lock_path,
                                                           const std::filesystem::path& guarded,
                                                           platform::FileSystem& fs,
                                                           std::chrono::milliseconds wait) {
  const auto folder = lock_path.parent_path();
  if (auto created = fs.create_directories(folder); !created) {
    return std::unexpected(SetupError::io(platform::display_path(folder), created.error().text));
  }
  auto held = fs.lock_file(lock_path, wait);
  if (held) return std::move(*held);
  if (held.error().timed_out) return std::unexpected(still_held(guarded, wait));
  return std::unexpected(SetupError::io(platform::display_path(lock_path), held.error().text));
}

Result<std::unique_ptr<TargetFilesLock>> lock_target_files(const UserDirs& dirs,
                                                           platform::FileSystem& fs,
                                                           std::chrono::milliseconds wait) {
  const auto folder = dirs.local_app_data / "Quorvane Setup";
  const auto state_path = folder / "state.json";
  const auto started = std::chrono::steady_clock::now();
  std::unique_lock in_process(process_lock(), std::defer_lock);
  if (!in_process.try_lock_for(wait)) return std::unexpected(still_held(state_path, wait));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      wait - (std::chrono::steady_clock::now() - started));
  auto file = take_lock_file(folder / "targets.lock", state_path, fs,
                             std::max(left, std::chrono::milliseconds(0)));
  if (!file) return std::unexpected(std::move(file.error()));
  return std::unique_ptr<TargetFilesLock>(
      std::make_unique<HeldTargetFiles>(std::move(in_process), std::move(*file)));
}

}  // namespace qv
