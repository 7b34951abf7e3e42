#pragma once
// Test helpers: writing files with their folders, listing a folder, and a file system that passes
// everything to the real one except the operations a test tells it to fail. A failed write or
// copy changes nothing, as the real one promises.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace qv::testing {

namespace fs = std::filesystem;

// Writes the file, creating its folders first.
inline void put_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  write_file(path, bytes);
}

// Every entry below `root`, relative, so a test can see that nothing was added or removed.
inline std::set<std::string> list_tree(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

enum class FileOp {
  read,
  write,
  create_directories,
  copy,
  entry_kind,
  remove_entry,
  remove_tree,
  lock,
  list
};

class FaultFileSystem final : public platform::FileSystem {
 public:
  // Makes `op` on `path` fail with the given system text.
  void fail(FileOp op, const fs::path& path, std::string text, bool denied_or_busy = false) {
    faults_.push_back({op, path, platform::FileFailure{std::move(text), denied_or_busy}});
  }
  // Makes the nth call (from 1) of `op`, whatever its path, fail with the given system text.
  void fail_nth(FileOp op, int nth, std::string text) {
    counted_.push_back({op, nth, platform::FileFailure{std::move(text), false}});
  }
  // Operations that changed the disk, in order ("write PATH", "copy FROM", ...).
  const std::vector<std::string>& changes() const { return changes_; }

  platform::FileResult<std::optional<std::string>> read_file(const fs::path& path) override {
    if (auto f = fault(FileOp::read, path)) return std::unexpected(*f);
    return real().read_file(path);
  }
  platform::FileResult<void> write_file(const fs::path& path, std::string_view bytes,
                                        platform::FileAccess access) override {
    changes_.push_back("write " + path.string());
    if (auto f = fault(FileOp::write, path)) return std::unexpected(*f);
    return real().write_file(path, bytes, access);
  }
  platform::FileResult<void> create_directories(const fs::path& path) override {
    if (auto f = fault(FileOp::create_directories, path)) return std::unexpected(*f);
    return real().create_directories(path);
  }
  platform::FileResult<void> copy_file(const fs::path& from, const fs::path& to,
                                       platform::FileAccess access) override {
    changes_.push_back("copy " + from.string());
    if (auto f = fault(FileOp::copy, from)) return std::unexpected(*f);
    return real().copy_file(from, to, access);
  }
  // Fails as `copy` does, so a test that breaks backups breaks them whichever copy makes them.
  platform::FileResult<void> copy_to_new_file(const fs::path& from, const fs::path& to,
                                              platform::FileAccess access) override {
    changes_.push_back("copy " + from.string());
    if (auto f = fault(FileOp::copy, from)) return std::unexpected(*f);
    return real().copy_to_new_file(from, to, access);
  }
  platform::FileResult<std::vector<fs::path>> list_folder(const fs::path& folder) override {
    if (auto f = fault(FileOp::list, folder)) return std::unexpected(*f);
    return real().list_folder(folder);
  }
  platform::FileResult<platform::EntryKind> entry_kind(const fs::path& path,
                                                       bool follow_links) override {
    if (auto f = fault(FileOp::entry_kind, path)) return std::unexpected(*f);
    return real().entry_kind(path, follow_links);
  }
  platform::FileResult<void> remove_entry(const fs::path& path) override {
    changes_.push_back("remove " + path.string());
    if (auto f = fault(FileOp::remove_entry, path)) return std::unexpected(*f);
    return real().remove_entry(path);
  }
  platform::FileResult<void> remove_tree(const fs::path& path) override {
    changes_.push_back("remove tree " + path.string());
    if (auto f = fault(FileOp::remove_tree, path)) return std::unexpected(*f);
    return real().remove_tree(path);
  }
  platform::FileResult<std::unique_ptr<platform::FileLock>> lock_file(
      const fs::path& path, std::chrono::milliseconds wait) override {
    if (auto f = fault(FileOp::lock, path)) return std::unexpected(*f);
    return real().lock_file(path, wait);
  }
  std::vector<fs::path> remove_own_temporaries(const fs::path& folder) override {
    return real().remove_own_temporaries(folder);
  }

 private:
  struct Fault {
    FileOp op;
    fs::path path;
    platform::FileFailure failure;
  };

  struct CountedFault {
    FileOp op;
    int nth;
    platform::FileFailure failure;
  };

  static platform::FileSystem& real() { return platform::native_file_system(); }

  std::optional<platform::FileFailure> fault(FileOp op, const fs::path& path) {
    const int call = ++calls_[static_cast<std::size_t>(op)];
    for (const auto& f : counted_) {
      if (f.op == op && f.nth == call) return f.failure;
    }
    for (const auto& f : faults_) {
      if (f.op == op && f.path == path) return f.failure;
    }
    return std::nullopt;
  }

  std::vector<Fault> faults_;
  std::vector<CountedFault> counted_;
  std::array<int, 9> calls_{};
  std::vector<std::string> changes_;
};

}  // namespace qv::testing
