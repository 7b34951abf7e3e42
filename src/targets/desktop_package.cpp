#include "targets/desktop_package.h"

#include <utility>

#include "system/processes/package_channels.h"

namespace qv {
namespace {

std::optional<std::string> source_of(const DesktopPackage& app) {
  if (!app.winget_source) return std::nullopt;
  return std::string(*app.winget_source);
}

}  // namespace

Result<InstallReport> install_desktop_package(const DesktopPackage& app, ProgressSink& progress,
                                              const ProcessTiming& timing) {
  auto installed = app.installation();
  if (!installed) return std::unexpected(std::move(installed.error()));
  if (*installed == InstallState::installed) {
    return InstallReport{.status = InstallStatus::already_installed};
  }

  progress.emit(app.target, ProgressStep::installing, NativeText(TextCode::progress_installing));
  PackageInstall package;
  package.label = std::string(app.install_label);
  package.winget_id = std::string(app.winget_id);
  package.page = app.page;
  package.source = source_of(app);
  package.target = app.target;
  return install_package(package, progress, timing);
}

Result<UninstallReport> uninstall_desktop_package(const DesktopPackage& app, ProgressSink& progress,
                                                  const ProcessTiming& timing) {
  auto installed = app.installation();
  if (!installed) return std::unexpected(std::move(installed.error()));
  if (*installed == InstallState::not_installed) {
    return UninstallReport{.status = UninstallStatus::already_absent};
  }

  auto packaged = app.packaged();
  if (!packaged) return std::unexpected(std::move(packaged.error()));
  Status removed =
      *packaged ? appx_remove(app.target, app.uninstall_label, app.package_name, progress, timing)
                : winget_uninstall(app.target, app.uninstall_label, app.winget_id, source_of(app),
                                   progress, timing);
  if (!removed) return std::unexpected(std::move(removed.error()));

  auto after = *packaged && app.installation_after_package_removal
                   ? app.installation_after_package_removal()
                   : app.installation();
  if (!after) return std::unexpected(std::move(after.error()));
  if (*after == InstallState::installed) {
    return fail(ErrorKind::failed, NativeText(TextCode::detail_still_installed));
  }
  return UninstallReport{.status = UninstallStatus::uninstalled};
}

}  // namespace qv
