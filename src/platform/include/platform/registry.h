#pragma once
// The Windows registry as the product uses it: typed values under the per-user "Environment" key
// and the machine's version values. On Linux a small typed stand-in kept in a file of the user's
// profile plays its part, so the same code paths (and their failures) can be tested.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

enum class RegistryHive { current_user, local_machine };

enum class RegistryType {
  text,             // REG_SZ
  expandable_text,  // REG_EXPAND_SZ
  number32,         // REG_DWORD
  number64,         // REG_QWORD
  binary,           // REG_BINARY and anything else
};

struct RegistryValue {
  RegistryType type = RegistryType::text;
  std::string text;          // UTF-8, for the two text types
  std::uint64_t number = 0;  // for the number types
  std::string bytes;         // for binary
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Whether the key exists; an error text when it cannot be opened for another reason.
  virtual std::expected<bool, std::string> key_exists(RegistryHive hive, std::string_view key) = 0;
  // nullopt when the value (or its key) does not exist; an error text when the key cannot be
  // opened or the value read.
  virtual std::expected<std::optional<RegistryValue>, std::string> read(RegistryHive hive,
                                                                        std::string_view key,
                                                                        std::string_view name) = 0;
  // Writes a plain text (REG_SZ) value, replacing a value of any type.
  virtual std::expected<void, std::string> write_text(RegistryHive hive, std::string_view key,
                                                      std::string_view name,
                                                      std::string_view value) = 0;
  // Writes an expandable text (REG_EXPAND_SZ) value as given (nothing is expanded), replacing a
  // value of any type: a Path keeps its type when it is rewritten.
  virtual std::expected<void, std::string> write_expandable_text(RegistryHive hive,
                                                                 std::string_view key,
                                                                 std::string_view name,
                                                                 std::string_view value) = 0;
  // true when the value existed and was deleted, false when it did not exist.
  virtual std::expected<bool, std::string> remove(RegistryHive hive, std::string_view key,
                                                  std::string_view name) = 0;
  // Tells running programs that the user environment changed; the outcome is ignored.
  virtual void broadcast_environment_change() = 0;
};

// The operating system's registry (the file stand-in on Linux).
Registry& system_registry();

}  // namespace qv::platform
