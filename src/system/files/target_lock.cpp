#include "system/files/target_lock.h"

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

std::string whole_seconds(std::chrono::milliseconds wait) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
}

SetupError still_held(const std::filesystem::path& guarded, std::chrono::milliseconds wait) {
  return SetupError::io(
      platform::display_path(guarded),
      "outra cópia do aplicativo está alterando este arquivo e não o liberou em " +
          whole_seconds(wait) + " s");
}

// The lock of the tools' files names itself: what the other copy holds is that lock, over every
// tool's files, and the wait is the whole one the user sat through.
SetupError target_files_still_held(const std::filesystem::path& lock_path,
                                   std::chrono::milliseconds wait) {
  return SetupError::io(
      platform::display_path(lock_path),
      "outra cópia do aplicativo está alterando os arquivos das ferramentas e não "
      "liberou esta trava em " +
          whole_seconds(wait) + " s");
}

// The lock file, its folder created first; `held` is the failure when another holder outlasts
// the wait.
Result<std::unique_ptr<platform::FileLock>> lock_or(const std::filesystem::path& lock_path,
                                                    platform::FileSystem& fs,
                                                    std::chrono::milliseconds wait,
                                                    const SetupError& held) {
  const auto folder = lock_path.parent_path();
  if (auto created = fs.create_directories(folder); !created) {
    return std::unexpected(SetupError::io(platform::display_path(folder), created.error().text));
  }
  auto taken = fs.lock_file(lock_path, wait);
  if (taken) return std::move(*taken);
  if (taken.error().timed_out) return std::unexpected(held);
  return std::unexpected(SetupError::io(platform::display_path(lock_path), taken.error().text));
}

}  // namespace

Result<std::unique_ptr<platform::FileLock>> take_lock_file(const std::filesystem::path& lock_path,
                                                           const std::filesystem::path& guarded,
                                                           platform::FileSystem& fs,
                                                           std::chrono::milliseconds wait) {
  return lock_or(lock_path, fs, wait, still_held(guarded, wait));
}

Result<std::unique_ptr<TargetFilesLock>> lock_target_files(const UserDirs& dirs,
                                                           platform::FileSystem& fs,
                                                           std::chrono::milliseconds wait) {
  const auto lock_path = own_app_folder(dirs) / "targets.lock";
  const SetupError held = target_files_still_held(lock_path, wait);
  const auto started = std::chrono::steady_clock::now();
  std::unique_lock in_process(process_lock(), std::defer_lock);
  if (!in_process.try_lock_for(wait)) return std::unexpected(held);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      wait - (std::chrono::steady_clock::now() - started));
  auto file = lock_or(lock_path, fs, std::max(left, std::chrono::milliseconds(0)), held);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::unique_ptr<TargetFilesLock>(
      std::make_unique<HeldTargetFiles>(std::move(in_process), std::move(*file)));
}

}  // namespace qv
