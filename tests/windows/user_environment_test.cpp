// The per-user environment in the real registry: stored types, the terminator, values that are
// not text, and the machine's version values.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/registry.h"
#include "platform/windows/wide_text.h"
#include "targets/user_env.h"

namespace qv {
namespace {

constexpr std::string_view kVariable = "QV_WINDOWS_TEST_VARIABLE";
constexpr const wchar_t* kVariableWide = L"QV_WINDOWS_TEST_VARIABLE";

struct Stored {
  DWORD type = 0;
  std::vector<BYTE> data;
};

// The value as the registry holds it, bypassing our reader.
std::optional<Stored> stored_value() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_QUERY_VALUE, &key) != 0) return {};
  Stored stored;
  DWORD size = 0;
  LSTATUS rc = ::RegQueryValueExW(key, kVariableWide, nullptr, &stored.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    stored.data.resize(size);
    rc = ::RegQueryValueExW(key, kVariableWide, nullptr, &stored.type, stored.data.data(), &size);
  }
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return {};
  return stored;
}

void store_raw(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key, kVariableWide, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

class UserEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(delete_user_env(registry_, kVariable)); }
  void TearDown() override { (void)delete_user_env(registry_, kVariable); }

  platform::Registry& registry_ = platform::system_registry();
};

TEST_F(UserEnvironmentTest, WritesPlainTextWithItsTerminatorCounted) {
  ASSERT_TRUE(set_user_env(registry_, kVariable, "sk-ação"));
  auto stored = stored_value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  const std::wstring expected = L"sk-a\u00e7\u00e3o";
  ASSERT_EQ(stored->data.size(), (expected.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored->data.data())), expected);
  EXPECT_EQ(read_user_env(registry_, kVariable).value(), std::optional<std::string>("sk-ação"));
}

TEST_F(UserEnvironmentTest, AnExpandableValueReadsAsTextAndIsReplacedByPlainText) {
  const std::wstring old = L"%USERPROFILE%\\key";
  store_raw(REG_EXPAND_SZ, old.c_str(), static_cast<DWORD>((old.size() + 1) * sizeof(wchar_t)));
  // Read as stored: nothing is expanded.
  EXPECT_EQ(read_user_env(registry_, kVariable).value(),
            std::optional<std::string>("%USERPROFILE%\\key"));

  ASSERT_TRUE(set_user_env(registry_, kVariable, "sk-new"));
  auto stored = stored_value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(read_user_env(registry_, kVariable).value(), std::optional<std::string>("sk-new"));
}

// A Path keeps its type when rewritten: an expandable value is written as such, unexpanded, with
// its terminator counted.
TEST_F(UserEnvironmentTest, WritesExpandableTextAsItIs) {
  ASSERT_TRUE(registry_.write_expandable_text(platform::RegistryHive::current_user, "Environment",
                                              kVariable,
                                              "%USERPROFILE%\\.local\\bin;C:\\Jos\u00e9"));
  auto stored = stored_value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_EXPAND_SZ));
  const std::wstring expected = L"%USERPROFILE%\\.local\\bin;C:\\Jos\u00e9";
  ASSERT_EQ(stored->data.size(), (expected.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored->data.data())), expected);
  auto read = registry_.read(platform::RegistryHive::current_user, "Environment", kVariable);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->type, platform::RegistryType::expandable_text);
  EXPECT_EQ((*read)->text, "%USERPROFILE%\\.local\\bin;C:\\Jos\u00e9");
}

TEST_F(UserEnvironmentTest, ValuesThatAreNotTextFailToRead) {
  const DWORD number = 42;
  const unsigned char bytes[] = {1, 2, 3};
  struct Case {
    DWORD type;
    const void* data;
    DWORD size;
  };
  for (const Case& c : {Case{REG_DWORD, &number, sizeof number}, Case{REG_BINARY, bytes, 3}}) {
    SCOPED_TRACE(c.type);
    store_raw(c.type, c.data, c.size);
    auto read = read_user_env(registry_, kVariable);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), ErrorKind::registry);
  }
}

TEST_F(UserEnvironmentTest, DeletesOnlyWhatExists) {
  EXPECT_EQ(delete_user_env(registry_, kVariable).value(), false);
  ASSERT_TRUE(set_user_env(registry_, kVariable, "sk-x"));
  EXPECT_EQ(delete_user_env(registry_, kVariable).value(), true);
  EXPECT_FALSE(stored_value());
  EXPECT_EQ(read_user_env(registry_, kVariable).value(), std::nullopt);
}

TEST(WindowsRegistryTest, ReadsTheMachineVersionAndMissingValues) {
  auto& registry = platform::system_registry();
  const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  auto build = registry.read(platform::RegistryHive::local_machine, key, "CurrentBuildNumber");
  ASSERT_TRUE(build);
  ASSERT_TRUE(build->has_value());
  EXPECT_EQ((*build)->type, platform::RegistryType::text);
  EXPECT_FALSE((*build)->text.empty());

  auto missing_value = registry.read(platform::RegistryHive::local_machine, key, "QvNoSuchValue");
  ASSERT_TRUE(missing_value);
  EXPECT_FALSE(missing_value->has_value());
  auto missing_key = registry.read(platform::RegistryHive::current_user, "QvNoSuchKey\\Below", "x");
  ASSERT_TRUE(missing_key);
  EXPECT_FALSE(missing_key->has_value());
  // A key is told apart from its values: the version label falls back whole only without the key.
  EXPECT_EQ(registry.key_exists(platform::RegistryHive::local_machine, key), true);
  EXPECT_EQ(registry.key_exists(platform::RegistryHive::current_user, "QvNoSuchKey\\Below"), false);
}

}  // namespace
}  // namespace qv
