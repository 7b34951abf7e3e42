#include <gtest/gtest.h>

#include "support/toolbox_machine.h"
#include "system/processes/app_scripts.h"
#include "system/processes/powershell.h"
#include "system/processes/terminal.h"
#include "system/processes/text_encoding.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::ToolboxMachine;
using testing::write_text;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(TextEncoding, Utf16AndBase64) {
  // One, two and three bytes cover both paddings and none. The last row has a NUL byte, so its
  // length is given explicitly.
  const std::vector<std::pair<std::string, std::string>> base64{
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x80", 3), "/wCA"}};
  for (const auto& [in, out] : base64) EXPECT_EQ(encode_base64(in), out);
  // Low byte first: € (U+20AC) gives ac 20, and 😀 (U+1F600) needs the surrogate pair d83d de00,
  // giving 3d d8 00 de. The length of 10 keeps the zero bytes in the string.
  EXPECT_EQ(encode_utf16le("aé€😀"), std::string("a\0\xe9\0\xac\x20\x3d\xd8\x00\xde", 10));
  // PowerShell's -EncodedCommand takes exactly this: Base64 over UTF-16LE.
  EXPECT_EQ(encode_base64(encode_utf16le("claude")), "YwBsAGEAdQBkAGUA");
}

// Reads back what the simulated terminal received.
std::vector<nlohmann::json> lines_of(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::istringstream in(read_text(file));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The window is not waited for: wait for the complete line it records (the file appears before
// its content does).
void wait_for(const fs::path& file) {
  const auto complete = [&] {
    std::error_code error;
    // The error_code form reports trouble as false and does not throw, so polling goes on.
    if (!fs::exists(file, error)) return false;
    const std::string text = read_text(file);
    // The line break is written last, so it marks the line as complete.
    return !text.empty() && text.back() == '\n';
  };
  // Tries 250 times at 20 ms, about 5 s, and then returns without a word. A timeout shows up in
  // the caller's next checks.
  for (int i = 0; i < 250 && !complete(); ++i) std::this_thread::sleep_for(20ms);
}

TEST(OpenInTerminal, UsesWindowsTerminalWhenFound) {
  ToolboxMachine machine;
  // The apostrophe and the space would break a folder name that was pasted into a command without
  // quoting.
  const fs::path home = machine.root() / "o'brien home";
  fs::create_directories(home);
  auto method = open_in_terminal(home, machine.local_app_data(), "claude");
  ASSERT_TRUE(method.has_value()) << method.error().message();
  EXPECT_EQ(*method, OpenMethod::windows_terminal);
  wait_for(machine.state() / "terminals.jsonl");
  const auto calls = machine.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0]["program"], "wt.exe");
  EXPECT_EQ(calls[0]["argv"].get<Args>(),
            (Args{"-d", home.string(), "powershell.exe", "-NoExit", "-EncodedCommand",
                  encode_base64(encode_utf16le(terminal_script("claude")))}));
  // The second call is the PowerShell that Windows Terminal started, with its encoded script
  // turned back into text.
  EXPECT_EQ(calls[1]["decoded"], terminal_script("claude"));
  const auto terminals = lines_of(machine.state() / "terminals.jsonl");
  ASSERT_EQ(terminals.size(), 1u);
  EXPECT_EQ(terminals[0]["cwd"], home.string());
  EXPECT_EQ(terminals[0]["command"], "claude");
}

// Windows Terminal installed from the Store lies in WindowsApps, which need not be on PATH: it is
// started by the path where it was found.
TEST(OpenInTerminal, StartsWindowsTerminalWhereItWasFound) {
  // Only PowerShell is set up as a program, so Windows Terminal can be found through WindowsApps
  // alone.
  ToolboxMachine machine(Args{"powershell.exe"});
  const fs::path apps = machine.local_app_data() / "Microsoft" / "WindowsApps";
  fs::create_directories(apps);
  fs::create_symlink(testing::toolbox_dir() / "wt.exe", apps / "wt.exe");
  auto method = open_in_terminal(machine.home(), machine.local_app_data(), "claude");
  ASSERT_TRUE(method.has_value()) << method.error().message();
  EXPECT_EQ(*method, OpenMethod::windows_terminal);
  wait_for(machine.state() / "terminals.jsonl");
  const auto calls = machine.calls();
  ASSERT_GE(calls.size(), 1u);
  EXPECT_EQ(calls[0]["program"], "wt.exe");
}

TEST(OpenInTerminal, FallsBackToANewPowerShellConsoleInTheHomeFolder) {
  ToolboxMachine machine(Args{"powershell.exe"});
  auto method = open_in_terminal(machine.home(), machine.local_app_data(), "claude");
  ASSERT_TRUE(method.has_value()) << method.error().message();
  EXPECT_EQ(*method, OpenMethod::power_shell);
  wait_for(machine.state() / "terminals.jsonl");
  const auto calls = machine.calls();
  // A single call: the console is started directly, with no program in between.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["program"], "powershell.exe");
  EXPECT_EQ(calls[0]["argv"].get<Args>(),
            (Args{"-NoExit", "-EncodedCommand", encoded_terminal_command("claude")}));
  // There is no -d argument in this form; the folder is passed on as the working folder of the new
  // process.
  EXPECT_EQ(calls[0]["cwd"], machine.home().string());
}

// The terminal reloads Path from the saved environment, so a bare command reaches only what the
// registry's Path leads to; the tool by its path, with its folder put first, is reached whatever
// that Path holds. The toolbox's terminal resolves the command as PowerShell would.
TEST(OpenInTerminal, TheToolByItsPathIsReachedWhateverTheSavedPathHolds) {
  ToolboxMachine machine(Args{"powershell.exe"});
  // Holds a straight and a typographic apostrophe. PowerShell takes either one as a single quote,
  // so both need escaping in a quoted path.
  const fs::path bin = machine.home() / "O'Brien’s tools" / ".local" / "bin";
  write_text(bin / "claude.exe", "MZ");
  const std::string exe = (bin / "claude.exe").string();
  const fs::path registry = machine.home() / ".quorvane-registry.json";
  struct Case {
    const char* label;
    std::string command;
    std::optional<std::string> user_path;  // the saved Path, REG_EXPAND_SZ
    nlohmann::json reaches;
  };
  // A null in the last column means that the command resolves to nothing.
  const std::vector<Case> cases = {
      {"bare name, nothing saved", "claude", std::nullopt, nullptr},
      {"bare name, the folder saved", "claude", "%USERPROFILE%/tools;" + bin.string(), exe},
      {"by its path, nothing saved", terminal_command_at(exe), std::nullopt, exe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rows share one machine. A line left from the row before would end the wait at once, and
    // a saved Path would leak into the next row.
    fs::remove(machine.state() / "terminals.jsonl");
    fs::remove(registry);
    if (c.user_path) {
      write_text(registry, R"({"HKEY_CURRENT_USER": {"Environment": {"Path": {"type": )"
                           R"("REG_EXPAND_SZ", "data": ")" +
                               *c.user_path + R"("}}}})");
    }
    ASSERT_TRUE(open_in_terminal(machine.home(), machine.local_app_data(), c.command));
    wait_for(machine.state() / "terminals.jsonl");
    const auto terminals = lines_of(machine.state() / "terminals.jsonl");
    ASSERT_EQ(terminals.size(), 1u);
    // The script's last statement.
    EXPECT_EQ(terminals[0]["command"], c.command.substr(c.command.rfind("; ") == std::string::npos
                                                            ? 0
                                                            : c.command.rfind("; ") + 2));
    EXPECT_EQ(terminals[0]["reaches"], c.reaches);
  }
  EXPECT_EQ(terminal_command_at(exe),
            "$env:Path='" + ps_quote(bin.string()) + ";'+$env:Path; & '" + ps_quote(exe) + "'");
}

// A project folder: Windows Terminal's -d and the console's own working folder both name it.
TEST(OpenInTerminal, StartsInTheProjectFolderWhenGivenOne) {
  // The first pass has all the programs and uses Windows Terminal; the second has only PowerShell
  // and uses its console.
  for (bool with_terminal : {true, false}) {
    SCOPED_TRACE(with_terminal ? "wt" : "powershell");
    ToolboxMachine machine(with_terminal ? testing::kAllToolboxPrograms : Args{"powershell.exe"});
    const fs::path project = machine.home() / "Documents" / "Projeto d'Ana";
    fs::create_directories(project);
    auto method = open_in_terminal(machine.home(), machine.local_app_data(), "claude", project);
    ASSERT_TRUE(method.has_value()) << method.error().message();
    wait_for(machine.state() / "terminals.jsonl");
    const auto calls = machine.calls();
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0]["cwd"], project.string());
    if (with_terminal) {
      // The value that follows -d.
      EXPECT_EQ(calls[0]["argv"][1], project.string());
    }
    const auto terminals = lines_of(machine.state() / "terminals.jsonl");
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0]["cwd"], project.string());
  }
}

TEST(OpenInTerminal, StartFailureIsOpenFailed) {
  {
    // With no programs at all even the PowerShell fallback cannot start, and the system's reason
    // ends up in the message.
    ToolboxMachine machine(Args{});
    auto method = open_in_terminal(machine.home(), machine.local_app_data(), "claude");
    ASSERT_FALSE(method.has_value());
    EXPECT_EQ(method.error().kind(), ErrorKind::open_failed);
    EXPECT_EQ(method.error().message(),
              "Não foi possível abrir a ferramenta: No such file or directory");
  }
  {
    // wt found only in WindowsApps, started by that path, but not a program: the start fails, no
    // fallback.
    ToolboxMachine machine(Args{"powershell.exe"});
    // PowerShell is available, so success would mean that the failed start had been covered up by
    // the fallback.
    write_text(machine.local_app_data() / "Microsoft" / "WindowsApps" / "wt.exe", "x");
    auto method = open_in_terminal(machine.home(), machine.local_app_data(), "claude");
    ASSERT_FALSE(method.has_value());
    EXPECT_EQ(method.error().kind(), ErrorKind::open_failed);
  }
}

}  // namespace
}  // namespace qv
