/*
 * Drives a registry kept in a JSON file and checks both what its calls return and the bytes left
 * on disk. Most tests put a JSON text into a fresh temporary folder, open a registry on that path
 * with make_file_registry and then read, write or remove values. A read answers in two layers: the
 * outer result tells whether the file and the entry could be understood, the inner one whether the
 * value exists, so the outer must be looked at first. The last test takes system_registry instead,
 * which finds its file through HOME and so touches state shared by the whole process.
 */
#include "platform/linux/file_registry.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using qv::testing::read_file;
using qv::testing::TempDir;
using qv::testing::write_file;

constexpr auto kUser = RegistryHive::current_user;
constexpr auto kMachine = RegistryHive::local_machine;
constexpr std::string_view kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Every type as a test would lay it out by hand, in both hives.
constexpr std::string_view kAllTypes = R"({
  "HKEY_CURRENT_USER": {
    "Environment": {
      "PLAIN": {"type": "REG_SZ", "data": "sk-ação ✓"},
      "EXPANDED": {"type": "REG_EXPAND_SZ", "data": "%USERPROFILE%\\bin"},
      "SMALL": {"type": "REG_DWORD", "data": 4294967295},
      "LARGE": {"type": "REG_QWORD", "data": 18446744073709551615},
      "RAW": {"type": "REG_BINARY", "data": "00ff10Ab"}
    }
  },
  "HKEY_LOCAL_MACHINE": {
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {
      "CurrentMajorVersionNumber": {"type": "REG_DWORD", "data": 10},
      "CurrentBuild": {"type": "REG_SZ", "data": "22631"}
    }
  }
}
)";

// One value to expect and the hive, key and name that lead to it. The views point at string
// literals, so they stay valid for the whole run.
struct TypeCase {
  RegistryHive hive;
  std::string_view key;
  std::string_view name;
  RegistryValue expected;
};

TEST(FileRegistry, ReadsEveryTypeOfBothHivesAndKeepsThemThroughAWrite) {
  TempDir dir;
  const auto file = dir / "registry.json";
  write_file(file, std::string(kAllTypes));
  auto registry = make_file_registry(file);

  // Parts that do not belong to a type are expected empty or zero. SMALL and LARGE are the largest
  // 32-bit and 64-bit numbers; a parser that went through double would turn 18446744073709551615
  // into 2^64 and lose the last digit. RAW mixes upper and lower case hex digits and starts with a
  // zero byte, which is why its string is built with an explicit length of 4: without it the text
  // would end before the first byte.
  const std::vector<TypeCase> cases = {
      {kUser, "Environment", "PLAIN", {RegistryType::text, "sk-ação ✓", 0, {}}},
      {kUser,
       "Environment",
       "EXPANDED",
       {RegistryType::expandable_text, "%USERPROFILE%\\bin", 0, {}}},
      {kUser, "Environment", "SMALL", {RegistryType::number32, {}, 0xFFFFFFFFull, {}}},
      {kUser, "Environment", "LARGE", {RegistryType::number64, {}, ~0ull, {}}},
      {kUser,
       "Environment",
       "RAW",
       {RegistryType::binary, {}, 0, std::string("\x00\xff\x10\xab", 4)}},
      {kMachine, kVersionKey, "CurrentMajorVersionNumber", {RegistryType::number32, {}, 10, {}}},
      {kMachine, kVersionKey, "CurrentBuild", {RegistryType::text, "22631", 0, {}}},
  };
  // A failed ASSERT in here leaves the lambda, not the test, so the steps after a call still run.
  auto check_all = [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name));
      auto got = registry->read(c.hive, c.key, c.name);
      ASSERT_TRUE(got.has_value()) << got.error();
      ASSERT_TRUE(got->has_value());
      EXPECT_EQ((*got)->type, c.expected.type);
      EXPECT_EQ((*got)->text, c.expected.text);
      EXPECT_EQ((*got)->number, c.expected.number);
      EXPECT_EQ((*got)->bytes, c.expected.bytes);
    }
  };
  // The first pass sees the layout written by hand, the second the one the registry wrote itself.
  check_all();
  // Rewriting the file for one value must carry every other value over with its type.
  ASSERT_TRUE(registry->write_text(kUser, "Environment", "NEW", "x").has_value());
  check_all();
  // A value that does not exist, in a key or hive that does, or does not.
  for (auto [hive, key, name] : {std::tuple{kUser, std::string_view("Environment"), "MISSING"},
                                 std::tuple{kUser, std::string_view("Nope"), "PLAIN"},
                                 std::tuple{kMachine, kVersionKey, "PLAIN"}}) {
    // PLAIN exists under Environment of the user hive, so the last two cases would find it if the
    // key or the hive were ignored. Absence is a success with nothing inside, not an error.
    auto got = registry->read(hive, key, name);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_FALSE(got->has_value()) << name;
  }
  // Keys exist apart from their values, and match without regard to case.
  for (auto [hive, key, exists] :
       {std::tuple{kUser, std::string_view("ENVIRONMENT"), true},
        std::tuple{kMachine, kVersionKey, true}, std::tuple{kUser, kVersionKey, false},
        std::tuple{kMachine, std::string_view("Nope"), false}}) {
    // The version key is present in the machine hive and absent from the user hive, which shows
    // that the hive takes part in the match.
    auto got = registry->key_exists(hive, key);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, exists) << key;
  }
}

TEST(FileRegistry, WriteReplacesAnyTypeWithPlainTextAndMatchesNamesWithoutCase) {
  TempDir dir;
  const auto file = dir / "registry.json";
  write_file(file, std::string(kAllTypes));
  auto registry = make_file_registry(file);

  // These are the four stored types other than plain text, most of them spelled in another case
  // than in the file. The key is written as "environment" and read back as "Environment", so both
  // spellings must reach the same entry.
  for (std::string_view name : {"expanded", "Small", "LARGE", "raw"}) {
    SCOPED_TRACE(std::string(name));
    ASSERT_TRUE(registry->write_text(kUser, "environment", name, "sk-nôvo-✓").has_value());
    auto got = registry->read(kUser, "Environment", name);
    ASSERT_TRUE(got.has_value() && got->has_value());
    EXPECT_EQ((*got)->type, RegistryType::text);
    EXPECT_EQ((*got)->text, "sk-nôvo-✓");
  }
  // The stored names keep their original spelling: no second value appears.
  const std::string stored = read_file(file);
  // With its quotes the pattern matches a whole JSON name, so it would catch a second entry added
  // in the caller's spelling.
  EXPECT_EQ(stored.find("\"expanded\""), std::string::npos);
  EXPECT_NE(stored.find("\"EXPANDED\": {\n        \"type\": \"REG_SZ\""), std::string::npos)
      << stored;

  // The result tells whether something was deleted. Removing the same value a second time succeeds
  // with false.
  auto removed = registry->remove(kUser, "ENVIRONMENT", "plain");
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(registry->read(kUser, "Environment", "PLAIN")->has_value());
  auto again = registry->remove(kUser, "Environment", "PLAIN");
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(*again);
}

TEST(FileRegistry, MissingFileHoldsNothingAndIsCreatedPrivateOnFirstWrite) {
  TempDir dir;
  const auto file = dir / "registry.json";
  auto registry = make_file_registry(file);

  // A file that does not exist reads as an empty registry, not as a failure.
  EXPECT_FALSE(registry->read(kMachine, kVersionKey, "CurrentMajorVersionNumber")->has_value());
  EXPECT_FALSE(registry->remove(kUser, "Environment", "VANTREL_API_KEY").value());
  EXPECT_FALSE(std::filesystem::exists(file)) << "reading and a no-op delete write nothing";

  ASSERT_TRUE(registry->write_text(kUser, "Environment", "VANTREL_API_KEY", "sk-1").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the nine permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds a key";
  // Comparing the whole file fixes the two-space indentation and the final newline. It also shows
  // that the machine hive read earlier leaves no empty section behind.
  EXPECT_EQ(
      read_file(file),
      "{\n  \"HKEY_CURRENT_USER\": {\n    \"Environment\": {\n      \"VANTREL_API_KEY\": "
      "{\n        \"type\": \"REG_SZ\",\n        \"data\": \"sk-1\"\n      }\n    }\n  }\n}\n");
  // Nothing is left beside it from the atomic replacement.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The content doubles as what the file must still hold after the failed calls.
struct DamagedCase {
  const char* label;
  std::string content;
};

TEST(FileRegistry, DamagedFileFailsEveryOperationAndIsLeftAsItWas) {
  // Each case breaks one level further in: the JSON itself, the root, the hive, the key. A write
  // that carried on as if the registry were empty would wipe out what the file held.
  const std::vector<DamagedCase> cases = {
      {"not JSON", "{ this is not json"},
      {"not an object", "[1, 2]"},
      {"hive not an object", R"({"HKEY_CURRENT_USER": 3})"},
      {"key not an object", R"({"HKEY_CURRENT_USER": {"Environment": "x"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto file = dir / "registry.json";
    write_file(file, c.content);
    auto registry = make_file_registry(file);
    EXPECT_FALSE(registry->read(kUser, "Environment", "A").has_value());
    EXPECT_FALSE(registry->write_text(kUser, "Environment", "A", "v").has_value());
    EXPECT_FALSE(registry->remove(kUser, "Environment", "A").has_value());
    EXPECT_EQ(read_file(file), c.content);
  }
}

TEST(FileRegistry, MalformedValueIsAReadFailureNotAbsent) {
  // The file around the entry is sound and just the value is bad. 4294967296 is 2^32, one more
  // than a REG_DWORD holds; "abc" has an odd number of hex digits and "zz" has none. The others
  // have data of the wrong kind, an unknown type, no type, or a bare string in place of the
  // object.
  const std::vector<std::string> entries = {
      R"({"type": "REG_DWORD", "data": 4294967296})",  // too wide for 32 bits
      R"({"type": "REG_DWORD", "data": -1})",
      R"({"type": "REG_BINARY", "data": "abc"})",
      R"({"type": "REG_BINARY", "data": "zz"})",
      R"({"type": "REG_SZ", "data": 5})",
      R"({"type": "REG_MULTI_WHATEVER", "data": "x"})",
      R"({"data": "x"})",
      R"("sk-bare")",
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry);
    TempDir dir;
    const auto file = dir / "registry.json";
    write_file(file, R"({"HKEY_CURRENT_USER": {"Environment": {"A": )" + entry + "}}}");
    auto got = make_file_registry(file)->read(kUser, "Environment", "A");
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().find("A"), std::string::npos) << got.error();
  }
}

TEST(FileRegistry, UnusableLocationsAndTextsFailWithAReason) {
  TempDir dir;
  // A folder where the file should be: it cannot be read.
  std::filesystem::create_directory(dir / "registry.json");
  // Opening a registry on an unusable path still gives an object; the failure shows in the first
  // operation.
  auto folder = make_file_registry(dir / "registry.json");
  auto read = folder->read(kUser, "Environment", "A");
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().find("registry.json"), std::string::npos) << read.error();

  // A parent folder that does not exist: it cannot be written.
  auto orphan = make_file_registry(dir / "missing" / "registry.json");
  // Writing creates the file but not the folders above it.
  auto write = orphan->write_text(kUser, "Environment", "A", "v");
  ASSERT_FALSE(write.has_value());
  EXPECT_FALSE(write.error().empty());

  // Text that is not UTF-8 cannot become a registry text; the file stays as it was.
  const auto file = dir / "ok.json";
  write_file(file, std::string(kAllTypes));
  auto registry = make_file_registry(file);
  // The bytes ff and fe never occur in UTF-8, so this text has no JSON form.
  EXPECT_FALSE(registry->write_text(kUser, "Environment", "A", "sk-\xff\xfe").has_value());
  EXPECT_EQ(read_file(file), kAllTypes);
}

TEST(FileRegistry, SystemRegistryLivesInTheProfileOfHome) {
  TempDir dir;
  const char* old_home = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  // The calls that depend on HOME run before the first ASSERT, so a failing check cannot leave the
  // test with HOME still changed.
  auto located = user_registry_file();
  auto written = system_registry().write_text(kUser, "Environment", "VANTREL_API_KEY", "sk-h");
  ::unsetenv("HOME");
  // The same system_registry call worked a moment ago, so HOME must be looked up at each use and
  // not remembered from the first.
  auto without_home = system_registry().read(kUser, "Environment", "VANTREL_API_KEY");
  if (old_home) ::setenv("HOME", saved.c_str(), 1);

  ASSERT_TRUE(located.has_value());
  EXPECT_EQ(*located, dir / ".quorvane-registry.json");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_NE(read_file(dir / ".quorvane-registry.json").find("sk-h"), std::string::npos);
  EXPECT_FALSE(without_home.has_value()) << "no profile, no registry";
}

}  // namespace
}  // namespace qv::platform
