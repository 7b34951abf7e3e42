#include "targets/claude_app.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "net/installer_identity.h"
#include "platform/file_system.h"
#include "system/files/backup.h"
#include "system/files/backup_search.h"
#include "system/files/settings_file.h"
#include "system/files/state_file.h"
#include "system/files/tool_files_change.h"
#include "system/files/user_dirs.h"
#include "system/formats/ordered_object.h"
#include "system/formats/random_uuid.h"
#include "system/processes/app_scripts.h"
#include "targets/claude_app_desktop.h"
#include "targets/claude_app_leftovers.h"
#include "targets/claude_app_library.h"
#include "targets/desktop_package.h"
#include "targets/record_recovery.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr TargetId kTarget = TargetId::claude_app;

// The app's own data (sign-in, settings), left by uninstall.
fs::path app_data_folder(const UserDirs& dirs) {
  return dirs.home / "AppData" / "Roaming" / "Claude";
}

// The state record's member that keeps, for each library, the entry applied before ours.
constexpr std::string_view kPreviousMember = "previous_applied_id";
constexpr std::string_view kPackagedPreviousMember = "packaged_previous_applied_id";

struct Library {
  fs::path folder;
  fs::path index_path;
  std::optional<Json> index;  // nullopt: no "_meta.json"
  std::string_view record_member = kPreviousMember;
};

Result<Library> read_library(fs::path folder, std::string_view record_member) {
  Library library;
  library.folder = std::move(folder);
  library.index_path = library.folder / kClaudeAppIndexName;
  library.record_member = record_member;
  auto index = read_claude_app_index(library.index_path);
  if (!index) return std::unexpected(std::move(index.error()));
  library.index = std::move(*index);
  return library;
}

Result<Library> read_library(const UserDirs& dirs) {
  return read_library(claude_app_library_folder(dirs), kPreviousMember);
}

bool is_folder(const fs::path& path) {
  auto kind = platform::system_file_system().entry_kind(path, /*follow_links=*/true);
  return kind && *kind == platform::EntryKind::directory;
}

// Whether the app reads the package's own copy of its library: a Windows build that ignores the
// package's exclusion of Claude-3p, and the copy there. A build that cannot be read is taken for
// one that honours it.
bool reads_packaged_copy(const UserDirs& dirs, platform::Registry& registry) {
  const auto build = windows_build_number(registry);
  return build && *build < kFirstBuildExcludingTheLibrary &&
         is_folder(claude_app_packaged_library_folder(dirs));
}

// The libraries a change works on, the app's own folder first. Configure adds the packaged copy
// where the app reads it; removal takes our entries out of it wherever it exists, so our key
// stays in neither after a Windows upgrade.
Result<std::vector<Library>> read_libraries(const UserDirs& dirs, platform::Registry& registry,
                                            bool for_removal) {
  std::vector<Library> libraries;
  auto real = read_library(dirs);
  if (!real) return std::unexpected(std::move(real.error()));
  libraries.push_back(std::move(*real));
  const fs::path copy = claude_app_packaged_library_folder(dirs);
  const bool read_by_the_app = reads_packaged_copy(dirs, registry);
  if (read_by_the_app || (for_removal && is_folder(copy))) {
    auto packaged = read_library(copy, kPackagedPreviousMember);
    // A copy the app no longer reads is cleaned when it can be, and never stops a removal.
    if (!packaged && read_by_the_app) return std::unexpected(std::move(packaged.error()));
    if (packaged) libraries.push_back(std::move(*packaged));
  }
  return libraries;
}

// The library as the app sees it: on Windows 10 with the packaged copy, the copy's index when it
// has one (the package's files cover the real folder's), else the real folder's.
Result<Library> library_the_app_reads(const UserDirs& dirs, platform::Registry& registry) {
  if (reads_packaged_copy(dirs, registry)) {
    auto packaged = read_library(claude_app_packaged_library_folder(dirs), kPackagedPreviousMember);
    if (!packaged) return std::unexpected(std::move(packaged.error()));
    if (packaged->index) return packaged;
  }
  return read_library(dirs);
}

// Deletes the files of entries taken out of the index, in order; answers the display paths of
// those that were deleted. The index is already written when this runs, so a file that cannot be
// deleted does not undo the change: it becomes a warning of the report.
std::vector<std::string> delete_entry_files(const fs::path& folder,
                                            const std::vector<std::string>& ids,
                                            const std::string& keep_id, ConfigureReport& report) {
  std::vector<std::string> deleted;
  auto& files = platform::system_file_system();
  for (const std::string& id : ids) {
    if (id == keep_id) continue;
    const auto file = claude_app_entry_file(folder, id);
    if (!file) continue;
    auto kind = files.entry_kind(*file, /*follow_links=*/false);
    if (!kind || *kind != platform::EntryKind::regular_file) continue;
    const std::string shown = platform::display_path(*file);
    if (auto removed = files.remove_entry(*file); !removed) {
      report.warn(entry_not_deleted_warning(shown, removed.error().text));
      continue;
    }
    deleted.push_back(shown);
  }
  return deleted;
}

// The index before any configuration: the newest backup of it that does not apply our entry.
bool not_ours(const Json& index) {
  return claude_app_gateway_state(std::optional<Json>(index)) != GatewayState::ours;
}
JsonBackupSearch earlier_index(const fs::path& index_path) {
  return search_json_backups(index_path, not_ours);
}

// The installation is asked about through `dirs`, which must outlive the answer.
DesktopPackage desktop_package(const BrandProfile& brand, const UserDirs& dirs,
                               const ProcessTiming& timing) {
  return DesktopPackage{
      .target = kTarget,
      .install_label = kClaudeAppInstallLabel,
      .uninstall_label = kClaudeAppUninstallLabel,
      .package_name = kClaudeAppPackageName,
      .winget_id = kClaudeAppWingetId,
      .winget_source = std::nullopt,
      .page = brand.deployment.claude_download_url,
      .installation = [&dirs, timing] { return claude_app_installation(dirs, timing); },
      .packaged = [timing] { return claude_app_packaged(timing); },
      // The package gone is the app gone: a legacy copy's folder left beside it is a leftover of
      // an earlier install, not the app.
      .installation_after_package_removal = [timing]() -> Result<InstallState> {
        auto packaged = claude_app_packaged(timing);
        if (!packaged) return std::unexpected(std::move(packaged.error()));
        return *packaged ? InstallState::installed : InstallState::not_installed;
      },
  };
}

}  // namespace

ClaudeAppTarget::ClaudeAppTarget(BrandProfile brand)
    : ClaudeAppTarget(
          brand, [brand] { return load_claude_remote_config(brand); }, random_uuid_v4,
          kProductTiming) {}

ClaudeAppTarget::ClaudeAppTarget(BrandProfile brand, RemoteConfigSource remote_config,
                                 EntryIdSource new_entry_id, ProcessTiming timing,
                                 platform::Registry& registry)
    : brand_(std::move(brand)),
      remote_config_(std::move(remote_config)),
      new_entry_id_(std::move(new_entry_id)),
      timing_(timing),
      registry_(registry) {}

Result<InstallState> ClaudeAppTarget::installation_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return claude_app_installation(*dirs, timing_);
}

Result<GatewayState> ClaudeAppTarget::gateway_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto library = library_the_app_reads(*dirs, registry_);
  if (!library) return std::unexpected(std::move(library.error()));
  return claude_app_gateway_state(library->index);
}

Result<KeyState> ClaudeAppTarget::key_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto library = library_the_app_reads(*dirs, registry_);
  if (!library) return std::unexpected(std::move(library.error()));
  // The packaged copy's index may name an entry whose file only the real folder holds: the app
  // sees both folders' files, the copy's first.
  fs::path folder = library->folder;
  if (folder != claude_app_library_folder(*dirs) && library->index) {
    const auto applied = applied_entry_id(*library->index);
    const auto file = applied ? claude_app_entry_file(folder, *applied) : std::nullopt;
    auto kind = file ? platform::system_file_system().entry_kind(*file, /*follow_links=*/false)
                     : platform::FileResult<platform::EntryKind>(platform::EntryKind::other);
    if (kind && *kind == platform::EntryKind::missing) {
      folder = claude_app_library_folder(*dirs);
    }
  }
  return claude_app_key_state(folder, library->index);
}

Result<ToolTarget::FilesEdit> ClaudeAppTarget::prepare_configure(const UserDirs&,
                                                                 const std::string& key,
                                                                 ProgressSink&) {
  ClaudeRemoteConfig remote = remote_config_();
  std::string new_id = new_entry_id_();
  return [this, remote = std::move(remote), new_id = std::move(new_id),
          key](ToolFilesChange& change) -> Status {
    auto libraries = read_libraries(change.dirs(), registry_, /*for_removal=*/false);
    if (!libraries) return std::unexpected(std::move(libraries.error()));
    // Every library's "entries" of the wrong type is refused before anything is written, so a
    // refused configure leaves no stray entry file and no changed state record behind.
    struct Edit {
      Library& library;
      Json index;
      Json entries;
      fs::path entry_file;
      ToolFilesChange::Step created = 0;
    };
    std::vector<Edit> edits;
    for (Library& library : *libraries) {
      Json index = library.index.value_or(Json::object());
      auto entries = claude_app_entries(index, library.index_path);
      if (!entries) return std::unexpected(std::move(entries.error()));
      const auto entry_file = claude_app_entry_file(library.folder, new_id);
      if (!entry_file) return fail(ErrorKind::io, new_id);
      edits.push_back({library, std::move(index), std::move(*entries), *entry_file});
    }
    for (const Library& library : *libraries) {
      change.removed_leftovers(remove_claude_app_leftovers(library.folder, library.index, brand_));
    }

    // The entry files hold the key: the user's alone. Until an index names one, a failure takes
    // it away again, with the record saved for it.
    const std::string entry_text = render_settings_json(
        claude_app_entry_document(remote.base_url, key, remote.inference_models));
    for (Edit& edit : edits) {
      auto created =
          change.create_file(edit.entry_file, entry_text, platform::FileAccess::user_only);
      if (!created) return std::unexpected(std::move(created.error()));
      edit.created = *created;
    }

    // Remember what each library applied before us, but only when we are not applied there yet:
    // later configures keep the id the first one saved.
    const bool new_to_some = std::ranges::any_of(edits, [](const Edit& edit) {
      return claude_app_gateway_state(edit.library.index) != GatewayState::ours;
    });
    std::optional<ToolFilesChange::Step> recorded;
    if (new_to_some) {
      auto earlier = change.read_record();
      if (!earlier) return std::unexpected(std::move(earlier.error()));
      Json record = *earlier && (*earlier)->is_object() ? **earlier : Json::object();
      for (const Edit& edit : edits) {
        if (claude_app_gateway_state(edit.library.index) == GatewayState::ours) continue;
        const std::string member(edit.library.record_member);
        if (auto applied = applied_entry_id(edit.index)) {
          put_member(record, member, *applied);
        } else {
          remove_member(record, member);
        }
      }
      auto saved = change.record(record.empty() ? std::nullopt : std::optional(std::move(record)));
      if (!saved) return std::unexpected(std::move(saved.error()));
      recorded = *saved;
    }

    ConfigureReport& report = change.report();
    for (Edit& edit : edits) {
      const std::vector<std::string> dropped =
          apply_claude_app_entry(edit.index, std::move(edit.entries), new_id);
      report.files.push_back(platform::display_path(edit.entry_file));
      auto saved = change.replace_file(edit.library.index_path, edit.index);
      if (!saved) return std::unexpected(std::move(saved.error()));
      // The index names our entry now: it, its file and the record stay whatever fails next.
      change.keep(saved->step);
      change.keep(edit.created);
      if (recorded) change.keep(*recorded);
      const auto deleted = delete_entry_files(edit.library.folder, dropped, new_id, report);
      report.files.insert(report.files.end(), deleted.begin(), deleted.end());
      report.deleted.insert(report.deleted.end(), deleted.begin(), deleted.end());
    }
    if (remote.warning) report.warn(*remote.warning);
    return {};
  };
}

Status ClaudeAppTarget::edit_for_removal(ToolFilesChange& change) {
  auto libraries = read_libraries(change.dirs(), registry_, /*for_removal=*/true);
  if (!libraries) return std::unexpected(std::move(libraries.error()));
  // The libraries that hold entries of ours, each checked before anything is written.
  struct Edit {
    Library& library;
    Json entries;
    std::vector<std::string> own_ids;
  };
  std::vector<Edit> edits;
  for (Library& library : *libraries) {
    if (!library.index) continue;
    auto entries = claude_app_entries(*library.index, library.index_path);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<std::string> own_ids = claude_app_own_ids(*entries);
    if (own_ids.empty()) continue;
    edits.push_back({library, std::move(*entries), std::move(own_ids)});
  }
  for (const Library& library : *libraries) {
    change.removed_leftovers(remove_claude_app_leftovers(library.folder, library.index, brand_));
  }
  if (edits.empty()) return {};

  std::optional<StateRecordLookup> lookup;  // asked once, when one of ours is applied
  ConfigureReport& report = change.report();
  std::vector<NativeText> not_recovered;
  for (Edit& edit : edits) {
    Library& library = edit.library;
    Json& index = *library.index;
    std::optional<std::string> previous_applied_id;
    bool recovered = true;
    std::optional<std::string> restore_from;  // when not recovered: where the user may look
    if (claude_app_gateway_state(index) == GatewayState::ours) {
      if (!lookup) {
        auto found = change.state().look_up_state_record(kTarget);
        if (!found) return std::unexpected(std::move(found.error()));
        lookup = std::move(*found);
      }
      const std::optional<Json>& record = lookup->record;
      if (record && record->is_object()) {
        auto previous = record->find(std::string(library.record_member));
        if (previous != record->end() && previous->is_string()) {
          previous_applied_id = previous->get<std::string>();
        }
      } else if (lookup->lost) {
        // The backups of the index still show which entry the user had applied before us.
        JsonBackupSearch search = earlier_index(library.index_path);
        if (const auto& earlier = search.before) {
          previous_applied_id = applied_entry_id(earlier->object);
          report.warn(recovered_from_backup_warning(platform::display_path(earlier->path)));
        } else {
          recovered = false;
          restore_from = std::move(search.restore_from);
        }
      }
    }

    remove_claude_app_entries(index, edit.entries, previous_applied_id);
    auto saved = change.replace_file(library.index_path, index);
    if (!saved) return std::unexpected(std::move(saved.error()));
    // A library put back stays so when the next one fails.
    change.keep(saved->step);
    const auto deleted = delete_entry_files(library.folder, edit.own_ids, {}, report);
    if (!recovered) {
      not_recovered.push_back(not_recovered_warning(
          saved->backup ? std::optional(platform::display_path(*saved->backup)) : std::nullopt,
          restore_from));
    }
    report.files.insert(report.files.end(), deleted.begin(), deleted.end());
  }
  if (auto removed = change.forget_record(); !removed) {
    report.warn(state_not_updated_warning(removed.error()));
  }
  for (NativeText& warning : not_recovered) report.warn(std::move(warning));
  return {};
}

void ClaudeAppTarget::after_change(const UserDirs& dirs, ConfigureReport& report) {
  report.restart_required = claude_app_running(dirs, timing_);
}

std::vector<fs::path> ClaudeAppTarget::leftover_paths(const UserDirs& dirs) const {
  return {app_data_folder(dirs), claude_app_library_folder(dirs)};
}

Result<InstallReport> ClaudeAppTarget::install(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return install_desktop_package(desktop_package(brand_, *dirs, timing_), progress, timing_);
}

Result<UninstallReport> ClaudeAppTarget::uninstall(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return uninstall_desktop_package(desktop_package(brand_, *dirs, timing_), progress, timing_);
}

Result<OpenReport> ClaudeAppTarget::open() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto packaged = claude_app_packaged(timing_);
  if (!packaged) return std::unexpected(std::move(packaged.error()));
  const auto fragment = claude_app_start_fragment(*packaged, *dirs);
  if (!fragment) return fail(ErrorKind::not_installed);
  if (auto started = start_app(*fragment, timing_); !started) {
    return fail(ErrorKind::open_failed, started.error().message());
  }
  return OpenReport{*packaged ? OpenMethod::shell_app : OpenMethod::executable};
}

Result<std::vector<NativeText>> ClaudeAppTarget::close() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  std::vector<NativeText> warnings;
  if (auto closed = close_app(kTarget, kClaudeAppCloseLabel, kClaudeAppProcessName,
                              claude_app_places(*dirs), timing_);
      !closed) {
    warnings.push_back(closed.error().text());
  }
  return warnings;
}

bool ClaudeAppTarget::running() {
  auto dirs = resolve_user_dirs();
  return dirs && claude_app_running(*dirs, timing_);
}

Result<std::vector<NativeText>> ClaudeAppTarget::restart() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  // A failed package question only means the packaged start is not chosen.
  const bool packaged = claude_app_packaged(timing_).value_or(false);
  const auto fragment = claude_app_start_fragment(packaged, *dirs);
  std::vector<NativeText> warnings;
  if (auto restarted =
          restart_app(kTarget, kClaudeAppRestartLabel, kClaudeAppProcessName,
                      claude_app_places(*dirs), fragment.value_or(std::string()), timing_);
      !restarted) {
    warnings.push_back(restarted.error().text());
  }
  if (!fragment) warnings.emplace_back(TextCode::warning_reopen_app);
  return warnings;
}

std::vector<NativeText> ClaudeAppTarget::key_kept_elsewhere(const std::string& key) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return {};
  // The packaged copy too, wherever it exists: the app may read it, and the key must go there too.
  std::vector<NativeText> warnings = entries_keeping_key(claude_app_library_folder(*dirs), key);
  if (const fs::path copy = claude_app_packaged_library_folder(*dirs); is_folder(copy)) {
    auto more = entries_keeping_key(copy, key);
    std::ranges::move(more, std::back_inserter(warnings));
  }
  return warnings;
}

std::unique_ptr<ToolTarget> make_claude_app_target(const BrandProfile& brand) {
  return std::make_unique<ClaudeAppTarget>(brand);
}

}  // namespace qv
