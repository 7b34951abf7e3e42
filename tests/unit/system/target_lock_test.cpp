#include "system/files/target_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv {
namespace {

using testing::TempDir;

// Another copy holds the lock of the tools' files: the refusal names that lock (not the state
// file, which nobody held) and the whole wait the user sat through, not what was left of it after
// the wait within this process.
TEST(TargetFilesLock, AnotherHolderPastTheWaitIsNamedWithTheWholeWait) {
  TempDir dir;
  const UserDirs dirs{dir / "home", dir / "local"};
  const auto lock_path = dirs.local_app_data / "Quorvane Setup" / "targets.lock";
  std::filesystem::create_directories(lock_path.parent_path());
  auto other = platform::native_file_system().lock_file(lock_path, std::chrono::milliseconds(0));
  ASSERT_TRUE(other.has_value()) << other.error().text;

  auto refused =
      lock_target_files(dirs, platform::native_file_system(), std::chrono::milliseconds(2000));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            SetupError::io(lock_path.string(),
                           "outra cópia do aplicativo está alterando os arquivos das ferramentas e "
                           "não liberou esta trava em 2 s"));

  other->reset();
  EXPECT_TRUE(lock_target_files(dirs, platform::native_file_system(), std::chrono::milliseconds(0))
                  .has_value());
}

}  // namespace
}  // namespace qv
