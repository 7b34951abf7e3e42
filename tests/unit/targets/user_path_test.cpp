#include "targets/user_path.h"

#include <gtest/gtest.h>

#include "support/memory_registry.h"
#include "support/sandbox_profile.h"

namespace qv {
namespace {

using platform::RegistryHive;
using platform::RegistryType;
using platform::RegistryValue;
using testing::MemoryRegistry;
using testing::ScopedVariable;

constexpr std::string_view kMachineKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::string_view kFolder = "C:\\Users\\Ana\\.local\\bin";

RegistryValue text(std::string t, RegistryType type = RegistryType::expandable_text) {
  return {type, std::move(t), 0, {}};
}

struct AddCase {
  const char* label;
  std::optional<RegistryValue> user;
  std::optional<std::string> machine;
  bool added;
  std::optional<RegistryValue> after;  // the user's Path afterwards
};

// Appended once, keeping the value's type, its entries and their order; never twice, whichever
// way an entry names the folder.
TEST(UserPath, AddsTheFolderOnceKeepingTypeAndEntries) {
  const ScopedVariable profile("USERPROFILE", "C:\\Users\\Ana");
  const std::string apps = "%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps";
  const std::vector<AddCase> cases = {
      {"no Path yet", std::nullopt, std::nullopt, true, text(std::string(kFolder))},
      {"expandable, kept so", text(apps), std::nullopt, true,
       text(apps + ";" + std::string(kFolder))},
      {"plain text, kept so", text("C:\\Tools;", RegistryType::text), std::nullopt, true,
       text("C:\\Tools;" + std::string(kFolder), RegistryType::text)},
      {"empty value", text(""), std::nullopt, true, text(std::string(kFolder))},
      {"already there through a variable", text(apps + ";%USERPROFILE%\\.local\\bin\\"),
       std::nullopt, false, text(apps + ";%USERPROFILE%\\.local\\bin\\")},
      {"already there in other letters and quotes", text("\"c:\\users\\ana\\.LOCAL\\bin\""),
       std::nullopt, false, text("\"c:\\users\\ana\\.LOCAL\\bin\"")},
      {"on the machine's Path", text(apps), "C:\\Windows;" + std::string(kFolder), false,
       text(apps)},
      {"a quoted entry holding a semicolon stays whole", text("\"C:\\a;b\";C:\\c"), std::nullopt,
       true, text("\"C:\\a;b\";C:\\c;" + std::string(kFolder))},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryRegistry registry;
    if (c.user) registry.put_env("Path", *c.user);
    if (c.machine) {
      registry.values[{RegistryHive::local_machine, std::string(kMachineKey), "Path"}] =
          text(*c.machine);
    }
    auto added = add_to_user_path(registry, kFolder);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(*added, c.added);
    EXPECT_EQ(registry.broadcasts, c.added ? 1 : 0);
    const RegistryValue* after = registry.env("Path");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->type, c.after->type);
    EXPECT_EQ(after->text, c.after->text);
    auto present = on_saved_path(registry, kFolder);
    ASSERT_TRUE(present);
    EXPECT_TRUE(*present);
  }
}

// Only the folder's entries go; the others keep their order and the value its type. A value that
// held nothing else is deleted.
TEST(UserPath, RemovesOnlyTheFolder) {
  const std::string folder(kFolder);
  const std::vector<std::tuple<std::string, std::optional<std::string>, bool>> cases = {
      {"C:\\A;" + folder + ";C:\\B", "C:\\A;C:\\B", true},
      {"C:\\A;" + folder, "C:\\A", true},
      {folder, std::nullopt, true},
      {"C:\\A;C:\\B", "C:\\A;C:\\B", false},
      {"C:\\A;;" + folder + "\\", "C:\\A;", true},
  };
  for (const auto& [before, after, removed] : cases) {
    SCOPED_TRACE(before);
    MemoryRegistry registry;
    registry.put_env("Path", text(before));
    auto result = remove_from_user_path(registry, kFolder);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, removed);
    EXPECT_EQ(registry.broadcasts, removed ? 1 : 0);
    const RegistryValue* left = registry.env("Path");
    if (!after) {
      EXPECT_EQ(left, nullptr);
      continue;
    }
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->type, RegistryType::expandable_text);
    EXPECT_EQ(left->text, *after);
  }
  MemoryRegistry none;
  EXPECT_EQ(remove_from_user_path(none, kFolder), false);
}

// A Path that is not text, or a registry that refuses, is a `registry` failure and changes nothing.
TEST(UserPath, FailuresChangeNothing) {
  MemoryRegistry number;
  number.put_env("Path", RegistryValue{RegistryType::number32, {}, 7, {}});
  for (auto result : {add_to_user_path(number, kFolder), remove_from_user_path(number, kFolder),
                      on_saved_path(number, kFolder)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::registry);
  }
  EXPECT_EQ(number.env("Path")->type, RegistryType::number32);
  MemoryRegistry refusing;
  refusing.fail_writes = "Acesso negado.";
  auto added = add_to_user_path(refusing, kFolder);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind(), ErrorKind::registry);
  EXPECT_EQ(refusing.env("Path"), nullptr);
  EXPECT_EQ(refusing.broadcasts, 0);
}

}  // namespace
}  // namespace qv
