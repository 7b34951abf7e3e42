#include "system/processes/terminal.h"

#include "platform/file_system.h"
#include "platform/process.h"
#include "system/processes/app_scripts.h"
#include "system/processes/powershell.h"
#include "system/processes/process_runner.h"
#include "system/processes/text_encoding.h"

namespace qv {

std::string terminal_command_at(std::string_view executable) {
  const std::string folder =
      platform::display_path(platform::path_from_utf8(std::string(executable)).parent_path());
  return "$env:Path='" + ps_quote(folder) + ";'+$env:Path; & '" + ps_quote(executable) + "'";
}

std::string encoded_terminal_command(std::string_view command) {
  return encode_base64(encode_utf16le(terminal_script(command)));
}

Result<OpenMethod> open_in_terminal(const std::filesystem::path& home,
                                    const std::filesystem::path& local_app_data,
                                    std::string_view command,
                                    const std::optional<std::filesystem::path>& folder) {
  const std::string start_in = platform::display_path(folder ? *folder : home);
  const std::string encoded = encoded_terminal_command(command);
  const auto windows_apps = local_app_data / "Microsoft" / "WindowsApps";
  platform::ChildRequest request;
  request.input = platform::ChildInput::inherit;
  request.output = platform::ChildOutput::inherit;
  request.working_folder = start_in;
  OpenMethod method = OpenMethod::power_shell;
  // Started by the path found: WindowsApps is often not on PATH, and a bare name would be
  // searched for again elsewhere.
  if (auto terminal = find_command("wt", platform::display_path(windows_apps))) {
    request.program = *terminal;
    request.arguments = {"-d",      start_in,          std::string(kPowerShell),
                         "-NoExit", "-EncodedCommand", encoded};
    method = OpenMethod::windows_terminal;
  } else {
    request.program = std::string(kPowerShell);
    request.arguments = {"-NoExit", "-EncodedCommand", encoded};
    request.own_console = true;
  }
  auto started = platform::launch_detached(request);
  if (!started) return fail(ErrorKind::open_failed, started.error().text);
  return method;
}

}  // namespace qv
