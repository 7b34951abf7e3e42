// Files through the wide Win32 functions, so any path the user has works whatever the code page,
// and removal tells "access denied" (5) and "in use by another process" (32) apart from the rest.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows::Handle;

FileFailure failure_of(DWORD code) {
  return FileFailure{windows::error_text(code),
                     code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION};
}

bool means_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

// Symbolic links and junctions are links; other reparse points (cloud placeholders...) are the
// files or folders they stand for.
bool is_link_tag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

struct Found {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
};

// The entry itself, links not followed; nullopt when nothing is there.
std::expected<std::optional<Found>, DWORD> find_entry(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  HANDLE search = ::FindFirstFileW(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (means_missing(code)) return std::optional<Found>();
    return std::unexpected(code);
  }
  ::FindClose(search);
  Found found{data.dwFileAttributes, 0};
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) found.reparse_tag = data.dwReserved0;
  return std::optional<Found>(found);
}

bool is_link(const Found& found) {
  return (found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_tag(found.reparse_tag);
}

FileResult<void> remove_one(const std::wstring& path, const Found& found) {
  // A link to a folder is removed as a folder entry; its target is never touched.
  const bool folder = found.attributes & FILE_ATTRIBUTE_DIRECTORY;
  const BOOL done = folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
  if (!done) {
    const DWORD code = ::GetLastError();
    if (means_missing(code)) return {};
    return std::unexpected(failure_of(code));
  }
  return {};
}

FileResult<void> remove_recursively(const std::wstring& path, const Found& found) {
  if ((found.attributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link(found)) {
    WIN32_FIND_DATAW data{};
    HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (!means_missing(code)) return std::unexpected(failure_of(code));
    } else {
      FileResult<void> outcome;
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        Found child{data.dwFileAttributes,
                    (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0};
        outcome = remove_recursively(path + L"\\" + name, child);
      } while (outcome && ::FindNextFileW(search, &data));
      ::FindClose(search);
      if (!outcome) return outcome;
    }
  }
  return remove_one(path, found);
}

// The file a path leads to once links are followed; the path itself when it is no link or its
// target cannot be opened (then the replacing step reports what is wrong).
std::wstring final_path(const std::wstring& path) {
  auto found = find_entry(path);
  if (!found || !found->has_value() || !is_link(**found)) return path;
  Handle entry(::CreateFileW(path.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.valid()) return path;
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(entry.get(), resolved.data(),
                                                     static_cast<DWORD>(resolved.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path;
    if (length < resolved.size()) {
      resolved.resize(length);
      return resolved;
    }
    resolved.resize(length);
  }
}

// Whether a file name is one of ours from temporary_name: NAME.tmp-PID-TICKS-COUNT.
bool is_temporary_name(const std::wstring& name) {
  const auto mark = name.rfind(L".tmp-");
  if (mark == std::wstring::npos || mark == 0) return false;
  int numbers = 0;
  bool digit_before = false;
  for (std::size_t i = mark + 5; i < name.size(); ++i) {
    if (name[i] >= L'0' && name[i] <= L'9') {
      digit_before = true;
    } else if (name[i] == L'-' && digit_before) {
      ++numbers;
      digit_before = false;
    } else {
      return false;
    }
  }
  return digit_before && numbers == 2;
}

// Removes our temporary files in `folder` at least `min_age` old; answers their paths. Best
// effort.
std::vector<std::filesystem::path> remove_temporaries(const std::wstring& folder,
                                                      std::chrono::seconds min_age) {
  std::vector<std::filesystem::path> removed;
  WIN32_FIND_DATAW data{};
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return removed;
  FILETIME now_time{};
  ::GetSystemTimeAsFileTime(&now_time);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // FILETIME counts 100-nanosecond steps.
  const unsigned long long age = static_cast<unsigned long long>(min_age.count()) * 10'000'000ULL;
  do {
    const std::wstring name = data.cFileName;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!is_temporary_name(name)) continue;
    if (ticks(now_time) < ticks(data.ftLastWriteTime) + age) continue;
    const std::wstring path = folder + L"\\" + name;
    if (::DeleteFileW(path.c_str())) removed.emplace_back(path);
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return removed;
}

// Removes our temporary files beside `target` that are older than kStaleTemporaryAge: a write
// still under way (this process's or another copy's) never is.
void remove_stale_temporaries(const std::wstring& target) {
  const auto separator = target.find_last_of(L"\\/");
  const std::wstring folder =
      separator == std::wstring::npos ? std::wstring(L".") : target.substr(0, separator);
  remove_temporaries(folder, kStaleTemporaryAge);
}

// A name beside `target` that no other writer (thread or process) picks at the same moment.
std::wstring temporary_name(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  return target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter.fetch_add(1));
}

// Writes every byte to a new file and flushes it to the disk.
FileResult<void> write_new_file(const std::wstring& temp, std::string_view bytes) {
  Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(failure_of(::GetLastError()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD put = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &put, nullptr)) {
      return std::unexpected(failure_of(::GetLastError()));
    }
    done += put;
  }
  if (!::FlushFileBuffers(file.get())) return std::unexpected(failure_of(::GetLastError()));
  if (!::CloseHandle(file.release())) return std::unexpected(failure_of(::GetLastError()));
  return {};
}

// Puts the finished temporary file in the target's place. ReplaceFileW keeps the replaced file's
// attributes (hidden, read-only refused) and security; a new file takes the folder's.
FileResult<void> put_in_place(const std::wstring& temp, const std::wstring& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(failure_of(ERROR_DIRECTORY));
    if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
      // Not every implementation carries the attributes over (Wine's does not).
      constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
      if (attributes & kKept) {
        const DWORD now = ::GetFileAttributesW(target.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (attributes & kKept)) {
          ::SetFileAttributesW(target.c_str(), now | (attributes & kKept));
        }
      }
      return {};
    }
    const DWORD code = ::GetLastError();
    // The old file is already gone and the new one still has its temporary name.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    return std::unexpected(failure_of(code));
  }
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(failure_of(::GetLastError()));
  }
  return {};
}

// Gives the finished temporary file a name that nothing has yet; `exists` when something has.
FileResult<void> put_as_new(const std::wstring& temp, const std::wstring& target) {
  if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD code = ::GetLastError();
  FileFailure failure = failure_of(code);
  failure.exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
  return std::unexpected(std::move(failure));
}

// The temporary file is made by `fill` and then put in place (with `only_new`, at the path itself
// and only under a free name); a failure at any step removes it.
template <typename Fill>
FileResult<void> replace_file(const std::filesystem::path& path, Fill fill, bool only_new = false) {
  const std::wstring target = only_new ? path.wstring() : final_path(path.wstring());
  if (only_new) {
    auto found = find_entry(target);
    if (!found) return std::unexpected(failure_of(found.error()));
    if (found->has_value()) {
      FileFailure taken = failure_of(ERROR_FILE_EXISTS);
      taken.exists = true;
      return std::unexpected(std::move(taken));
    }
  }
  remove_stale_temporaries(target);
  const std::wstring temp = temporary_name(target);
  FileResult<void> outcome = fill(temp);
  if (outcome) outcome = only_new ? put_as_new(temp, target) : put_in_place(temp, target);
  if (!outcome) ::DeleteFileW(temp.c_str());
  return outcome;
}

// Held by an open handle on the lock file, locked whole with LockFileEx; closing the handle (or
// the process ending) lets go.
class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(Handle file) : file_(std::move(file)) {}
  ~WindowsFileLock() override {
    OVERLAPPED whole{};
    ::UnlockFileEx(file_.get(), 0, MAXDWORD, MAXDWORD, &whole);
  }

 private:
  Handle file_;
};

// How often a held lock is tried again while waiting.
constexpr auto kLockPoll = std::chrono::milliseconds(10);

class WindowsFileSystem final : public FileSystem {
 public:
  FileResult<std::optional<std::string>> read_file(const std::filesystem::path& path) override {
    const std::wstring wide = path.wstring();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = ::GetLastError();
      if (means_missing(code)) return std::optional<std::string>();
      return std::unexpected(failure_of(code));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(failure_of(ERROR_DIRECTORY));
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD code = ::GetLastError();
      if (means_missing(code)) return std::optional<std::string>();
      return std::unexpected(failure_of(code));
    }
    // A pipe or device in the file's place would block the worker.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
      return std::unexpected(FileFailure{"not a regular file", false});
    }
    std::string content;
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
        return std::unexpected(failure_of(::GetLastError()));
      }
      if (got == 0) break;
      content.append(buffer, got);
    }
    return std::optional<std::string>(std::move(content));
  }

  // Modes do not exist here: the replaced file keeps its security, whatever `access` says.
  FileResult<void> write_file(const std::filesystem::path& path, std::string_view bytes,
                              FileAccess) override {
    return replace_file(path,
                        [&](const std::wstring& temp) { return write_new_file(temp, bytes); });
  }

  FileResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             FileAccess) override {
    return copy(from, to, /*only_new=*/false);
  }

  FileResult<void> copy_to_new_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to, FileAccess) override {
    return copy(from, to, /*only_new=*/true);
  }

  FileResult<std::vector<std::filesystem::path>> list_folder(
      const std::filesystem::path& folder) override {
    std::vector<std::filesystem::path> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = ::FindFirstFileW((folder.wstring() + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (means_missing(code)) return names;
      return std::unexpected(failure_of(code));
    }
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") names.emplace_back(name);
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    return names;
  }

  // Written like any other file, so the copy is flushed before it takes the name; a hidden file's
  // copy is hidden too, as a plain copy would be.
  FileResult<void> copy(const std::filesystem::path& from, const std::filesystem::path& to,
                        bool only_new) {
    auto content = read_file(from);
    if (!content) return std::unexpected(content.error());
    if (!*content) return std::unexpected(failure_of(ERROR_FILE_NOT_FOUND));
    const DWORD source = ::GetFileAttributesW(from.wstring().c_str());
    const bool hidden = source != INVALID_FILE_ATTRIBUTES && (source & FILE_ATTRIBUTE_HIDDEN);
    return replace_file(
        to,
        [&](const std::wstring& temp) -> FileResult<void> {
          auto written = write_new_file(temp, **content);
          if (written && hidden && !::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_HIDDEN)) {
            return std::unexpected(failure_of(::GetLastError()));
          }
          return written;
        },
        only_new);
  }

  std::vector<std::filesystem::path> remove_own_temporaries(
      const std::filesystem::path& folder) override {
    return remove_temporaries(folder.wstring(), std::chrono::seconds(0));
  }
  FileResult<EntryKind> entry_kind(const std::filesystem::path& path, bool follow_links) override {
    const std::wstring wide = path.wstring();
    if (follow_links) {
      // Opening follows every link; a dangling one cannot be opened and so is missing.
      Handle entry(::CreateFileW(wide.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!entry.valid()) {
        const DWORD code = ::GetLastError();
        if (means_missing(code)) return EntryKind::missing;
        return std::unexpected(failure_of(code));
      }
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(entry.get(), &info)) {
        return std::unexpected(failure_of(::GetLastError()));
      }
      if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
      if (::GetFileType(entry.get()) == FILE_TYPE_DISK) return EntryKind::regular_file;
      return EntryKind::other;
    }
    auto found = find_entry(wide);
    if (!found) return std::unexpected(failure_of(found.error()));
    if (!found->has_value()) return EntryKind::missing;
    if (is_link(**found)) return EntryKind::link;
    if ((*found)->attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
    return EntryKind::regular_file;
  }

  FileResult<void> remove_entry(const std::filesystem::path& path) override {
    const std::wstring wide = path.wstring();
    auto found = find_entry(wide);
    if (!found) return std::unexpected(failure_of(found.error()));
    if (!found->has_value()) return {};
    return remove_one(wide, **found);
  }

  FileResult<void> remove_tree(const std::filesystem::path& path) override {
    const std::wstring wide = path.wstring();
    auto found = find_entry(wide);
    if (!found) return std::unexpected(failure_of(found.error()));
    if (!found->has_value()) return {};
    return remove_recursively(wide, **found);
  }

  FileResult<std::unique_ptr<FileLock>> lock_file(const std::filesystem::path& path,
                                                  std::chrono::milliseconds wait) override {
    Handle file(::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::unexpected(failure_of(::GetLastError()));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      OVERLAPPED whole{};
      if (::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole)) {
        return std::unique_ptr<FileLock>(std::make_unique<WindowsFileLock>(std::move(file)));
      }
      const DWORD code = ::GetLastError();
      if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
        return std::unexpected(failure_of(code));
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        FileFailure failure = failure_of(code);
        failure.timed_out = true;
        return std::unexpected(std::move(failure));
      }
      std::this_thread::sleep_for(kLockPoll);
    }
  }
};

}  // namespace

FileSystem& native_file_system() {
  static WindowsFileSystem instance;
  return instance;
}

std::string display_path(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  for (auto& c : text) {
    if (c == L'/') c = L'\\';
  }
  return windows::from_wide(text);
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(windows::to_wide(text));
}

}  // namespace qv::platform
