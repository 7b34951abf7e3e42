#include "shell/windows/app_startup.h"

#include "system/files/user_dirs.h"

namespace qv::shell {
namespace {

int report_failure(const BrandProfile& brand, const StartupServices& services,
                   const std::string& reason, const StartupNotice& notice) {
  services.write_error("error while running " + brand.app_name + ": " + reason + "\n");
  services.show_notice(notice);
  return 1;
}

}  // namespace

int run_app(const BrandProfile& brand, const StartupServices& services) {
  auto runtime = services.find_runtime();
  if (!runtime) {
    const bool outdated = runtime.error().problem == platform::windows::WebView2Problem::outdated;
    return report_failure(brand, services, runtime.error().reason,
                          outdated ? runtime_outdated_notice(brand.app_name)
                                   : runtime_missing_notice(brand.app_name));
  }

  // The profile goes to the user's local application data, never beside the executable: users
  // keep the exe in Downloads, and a folder there is neither private nor lasting.
  auto dirs = resolve_user_dirs();
  if (!dirs) {
    return report_failure(brand, services,
                          "no user profile folder (USERPROFILE and HOME are unset)",
                          start_failed_notice(brand.app_name));
  }
  WebView2WindowOptions options;
  options.client_dll = runtime->client_dll;
  options.fixed_version_runtime = runtime->fixed_version;
  options.user_data_folder =
      dirs->local_app_data / platform::path_from_utf8(brand.app_name) / "WebView2";

  auto status = services.run_window(options);
  if (!status)
    return report_failure(brand, services, status.error(), runtime_failed_notice(brand.app_name));
  return *status;
}

}  // namespace qv::shell
