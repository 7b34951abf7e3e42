// The Windows version label read through the registry stand-in a test lays out by hand: every
// piece that is missing, of another type or unreadable falls back on its own.

#include <gtest/gtest.h>

#include "net/installer_identity.h"
#include "platform/linux/file_registry.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using qv::testing::TempDir;
using qv::testing::write_file;

std::string machine(std::string_view key_members) {
  return std::string(
             R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {)") +
         std::string(key_members) + "}}}";
}

constexpr std::string_view kMajor =
    R"("CurrentMajorVersionNumber": {"type": "REG_DWORD", "data": 11})";
constexpr std::string_view kMinor =
    R"("CurrentMinorVersionNumber": {"type": "REG_DWORD", "data": 2})";
constexpr std::string_view kBuild = R"("CurrentBuildNumber": {"type": "REG_SZ", "data": "26100"})";

std::string join(std::initializer_list<std::string_view> members) {
  std::string out;
  for (std::string_view m : members) out += (out.empty() ? "" : ", ") + std::string(m);
  return out;
}

TEST(InstallerIdentity, EveryMissingPieceFallsBackThroughTheRegistryStandIn) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no stand-in file at all
    const char* label;
  };
  const std::vector<Case> cases = {
      {"every value", machine(join({kMajor, kMinor, kBuild})), "11.2.26100"},
      {"no file, so no key", std::nullopt, "10.0.0"},
      {"no machine hive", R"({"HKEY_CURRENT_USER": {"Environment": {}}})", "10.0.0"},
      {"hive without the version key", R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Microsoft": {}}})",
       "10.0.0"},
      {"stand-in that is not JSON, so the key cannot be opened", "{", "10.0.0"},
      {"key without values", machine(""), "10.0."},
      {"key named in other letter case",
       R"({"hkey_local_machine": {"software\\microsoft\\windows nt\\currentversion": {)" +
           join({kMajor, kMinor, kBuild}) + "}}}",
       "11.2.26100"},
      {"only the build", machine(kBuild), "10.0.26100"},
      {"no minor", machine(join({kMajor, kBuild})), "11.0.26100"},
      {"unreadable major keeps minor and build",
       machine(join({R"("CurrentMajorVersionNumber": {"type": "REG_DWORD", "data": "eleven"})",
                     kMinor, kBuild})),
       "10.2.26100"},
      {"unreadable minor keeps major and build",
       machine(join(
           {kMajor, R"("CurrentMinorVersionNumber": {"type": "REG_WHAT", "data": 2})", kBuild})),
       "11.0.26100"},
      {"unreadable build keeps the numbers",
       machine(join({kMajor, kMinor, R"("CurrentBuildNumber": {"type": "REG_SZ"})"})), "11.2."},
      {"numbers of another type",
       machine(join({R"("CurrentMajorVersionNumber": {"type": "REG_QWORD", "data": 11})",
                     R"("CurrentMinorVersionNumber": {"type": "REG_SZ", "data": "2"})", kBuild})),
       "10.0.26100"},
      {"build as expandable text",
       machine(join({kMajor, kMinor,
                     R"("CurrentBuildNumber": {"type": "REG_EXPAND_SZ", "data": "26100"})"})),
       "11.2.26100"},
      {"build as a number",
       machine(
           join({kMajor, kMinor, R"("CurrentBuildNumber": {"type": "REG_DWORD", "data": 26100})"})),
       "11.2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "registry.json";
    if (c.file) write_file(file, *c.file);
    auto registry = platform::make_file_registry(file);
    EXPECT_EQ(windows_version_label(*registry), c.label);
    EXPECT_EQ(
        installer_identity(BrandProfile::compiled_in(), *registry),
        std::string("quorvane/") + QV_TEST_PROJECT_VERSION + " (ps1; windows " + c.label + ")");
  }
}

// The build number decides what the Claude desktop app's package honours (Windows 10 is below
// 20348); anything but a text of digits is no build number.
TEST(InstallerIdentity, BuildNumber) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint32_t>>> cases = {
      {machine(join({kMajor, kMinor, kBuild})), 26100},
      {machine(R"("CurrentBuildNumber": {"type": "REG_SZ", "data": "19045"})"), 19045},
      {machine(R"("CurrentBuildNumber": {"type": "REG_SZ", "data": "19045.1"})"), std::nullopt},
      {machine(R"("CurrentBuildNumber": {"type": "REG_SZ", "data": ""})"), std::nullopt},
      {machine(R"("CurrentBuildNumber": {"type": "REG_SZ", "data": "99999999999"})"), std::nullopt},
      {machine(R"("CurrentBuildNumber": {"type": "REG_DWORD", "data": 19045})"), std::nullopt},
      {machine(kMajor), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, build] : cases) {
    SCOPED_TRACE(text.value_or("no file"));
    TempDir dir;
    const auto file = dir / "registry.json";
    if (text) write_file(file, *text);
    auto registry = platform::make_file_registry(file);
    EXPECT_EQ(windows_build_number(*registry), build);
  }
}

}  // namespace
}  // namespace qv
