#pragma once
// A file a step has just created, removed again unless the step keeps it: a process start that
// fails takes back the log file it made, so the name is free for a retry.

#include <filesystem>
#include <utility>

#include "platform/file_system.h"

namespace qv::platform {

class CreatedFile {
 public:
  CreatedFile() = default;
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;
  // A file that cannot be removed stays: the step's own failure is what its caller reports.
  ~CreatedFile() {
    if (!path_.empty()) (void)system_file_system().remove_entry(path_);
  }

  void created(std::filesystem::path path) { path_ = std::move(path); }
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qv::platform
