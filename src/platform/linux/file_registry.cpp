#include "platform/linux/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "core/json.h"
#include "platform/linux/file_replace.h"

namespace qv::platform {
namespace {

template <typename T>
using Outcome = std::expected<T, std::string>;

struct TypeName {
  RegistryType type;
  std::string_view name;
};

constexpr TypeName kTypeNames[] = {
    {RegistryType::text, "REG_SZ"},        {RegistryType::expandable_text, "REG_EXPAND_SZ"},
    {RegistryType::number32, "REG_DWORD"}, {RegistryType::number64, "REG_QWORD"},
    {RegistryType::binary, "REG_BINARY"},
};

std::string_view hive_name(RegistryHive hive) {
  return hive == RegistryHive::current_user ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The member of `object` whose name matches `name` without regard to case.
Json* find_member(Json& object, std::string_view name) {
  for (auto& [member, value] : object.items()) {
    if (same_name(member, name)) return &value;
  }
  return nullptr;
}

std::string system_text(int error) {
  return std::strerror(error);
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

Outcome<RegistryValue> decode_value(const Json& entry, std::string_view name) {
  const std::string where = "o valor " + std::string(name) + " do registro simulado é inválido";
  if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string() ||
      !entry.contains("data")) {
    return std::unexpected(where);
  }
  const auto& type_text = entry["type"].get_ref<const std::string&>();
  const Json& data = entry["data"];
  RegistryValue value;
  value.type = RegistryType::binary;
  bool known = false;
  for (const auto& t : kTypeNames) {
    if (type_text == t.name) {
      value.type = t.type;
      known = true;
    }
  }
  if (!known) return std::unexpected(where + " (tipo desconhecido " + type_text + ")");
  switch (value.type) {
    case RegistryType::text:
    case RegistryType::expandable_text:
      if (!data.is_string()) return std::unexpected(where);
      value.text = data.get<std::string>();
      break;
    case RegistryType::number32:
    case RegistryType::number64: {
      if (!data.is_number_unsigned()) return std::unexpected(where);
      value.number = data.get<std::uint64_t>();
      if (value.type == RegistryType::number32 && value.number > 0xFFFFFFFFull)
        return std::unexpected(where);
      break;
    }
    case RegistryType::binary: {
      if (!data.is_string()) return std::unexpected(where);
      auto bytes = from_hex(data.get_ref<const std::string&>());
      if (!bytes) return std::unexpected(where);
      value.bytes = std::move(*bytes);
      break;
    }
  }
  return value;
}

Outcome<Json> load(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Json::object();
    return std::unexpected("não foi possível ler " + file.string() + ": " + system_text(errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected("não foi possível ler " + file.string() + ": " + system_text(error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    return std::unexpected("o registro simulado " + file.string() + " não é um JSON válido");
  }
  for (auto& [hive, keys] : root.items()) {
    if (!keys.is_object()) {
      return std::unexpected("o registro simulado " + file.string() + " tem a seção " + hive +
                             " inválida");
    }
    for (auto& [key, values] : keys.items()) {
      if (!values.is_object()) {
        return std::unexpected("o registro simulado " + file.string() + " tem a chave " + key +
                               " inválida");
      }
    }
  }
  return root;
}

// Replaced whole, so a reader never sees half a file; private to the user, as it can hold a key.
Outcome<void> store(const std::filesystem::path& file, const std::string& text) {
  auto replaced = linux_files::replace_file(file, text, 0600);
  if (!replaced) {
    return std::unexpected("não foi possível gravar " + file.string() + ": " +
                           replaced.error().text);
  }
  return {};
}

Outcome<std::string> serialise(const Json& root) {
  try {
    return root.dump(2) + "\n";
  } catch (const Json::exception&) {
    return std::unexpected(std::string("o texto não é UTF-8 válido"));
  }
}

class FileRegistry final : public Registry {
 public:
  using Locate = std::function<Outcome<std::filesystem::path>()>;
  explicit FileRegistry(Locate locate) : locate_(std::move(locate)) {}

  Outcome<bool> key_exists(RegistryHive hive, std::string_view key) override {
    std::lock_guard lock(mutex_);
    auto loaded = load_profile();
    if (!loaded) return std::unexpected(loaded.error());
    return find_key(loaded->root, hive, key) != nullptr;
  }

  Outcome<std::optional<RegistryValue>> read(RegistryHive hive, std::string_view key,
                                             std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto loaded = load_profile();
    if (!loaded) return std::unexpected(loaded.error());
    Json* values = find_key(loaded->root, hive, key);
    Json* entry = values ? find_member(*values, name) : nullptr;
    if (!entry) return std::optional<RegistryValue>{};
    auto value = decode_value(*entry, name);
    if (!value) return std::unexpected(value.error());
    return std::optional<RegistryValue>(std::move(*value));
  }

  Outcome<void> write_text(RegistryHive hive, std::string_view key, std::string_view name,
                           std::string_view value) override {
    return write_string(hive, key, name, value, "REG_SZ");
  }

  Outcome<void> write_expandable_text(RegistryHive hive, std::string_view key,
                                      std::string_view name, std::string_view value) override {
    return write_string(hive, key, name, value, "REG_EXPAND_SZ");
  }

  Outcome<void> write_string(RegistryHive hive, std::string_view key, std::string_view name,
                             std::string_view value, std::string_view type) {
    std::lock_guard lock(mutex_);
    auto loaded = load_profile();
    if (!loaded) return std::unexpected(loaded.error());
    Json& values = member_or_new(member_or_new(loaded->root, hive_name(hive)), key);
    Json entry = Json::object();
    entry["type"] = std::string(type);
    entry["data"] = std::string(value);
    if (Json* existing = find_member(values, name)) {
      *existing = std::move(entry);
    } else {
      values[std::string(name)] = std::move(entry);
    }
    return save(*loaded);
  }

  Outcome<bool> remove(RegistryHive hive, std::string_view key, std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto loaded = load_profile();
    if (!loaded) return std::unexpected(loaded.error());
    Json* values = find_key(loaded->root, hive, key);
    if (!values) return false;
    for (auto it = values->begin(); it != values->end(); ++it) {
      if (same_name(it.key(), name)) {
        values->erase(it);
        auto saved = save(*loaded);
        if (!saved) return std::unexpected(saved.error());
        return true;
      }
    }
    return false;
  }

  // Programs on this platform read no registry, so there is nobody to tell.
  void broadcast_environment_change() override {}

 private:
  // The stand-in's file as it is now, and where it lives.
  struct Profile {
    std::filesystem::path file;
    Json root;
  };

  Outcome<Profile> load_profile() const {
    auto file = locate_();
    if (!file) return std::unexpected(file.error());
    auto root = load(*file);
    if (!root) return std::unexpected(root.error());
    return Profile{std::move(*file), std::move(*root)};
  }

  static Outcome<void> save(const Profile& profile) {
    auto text = serialise(profile.root);
    if (!text) return std::unexpected(text.error());
    return store(profile.file, *text);
  }

  // The values of `key` under `hive`, or null when either is missing.
  static Json* find_key(Json& root, RegistryHive hive, std::string_view key) {
    Json* keys = find_member(root, hive_name(hive));
    return keys ? find_member(*keys, key) : nullptr;
  }

  static Json& member_or_new(Json& object, std::string_view name) {
    if (Json* found = find_member(object, name)) return *found;
    return object[std::string(name)] = Json::object();
  }

  Locate locate_;
  std::mutex mutex_;
};

}  // namespace

std::expected<std::filesystem::path, std::string> user_registry_file() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return std::unexpected(std::string("a pasta do usuário (HOME) não está definida"));
  }
  return std::filesystem::path(home) / ".quorvane-registry.json";
}

std::unique_ptr<Registry> make_file_registry(std::filesystem::path file) {
  return std::make_unique<FileRegistry>(
      [file]() -> Outcome<std::filesystem::path> { return file; });
}

Registry& system_registry() {
  // The profile is looked up on every call: the developer host and its tests point HOME at
  // sandbox profiles.
  static FileRegistry registry([] { return user_registry_file(); });
  return registry;
}

}  // namespace qv::platform
