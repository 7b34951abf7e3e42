#include "targets/user_path.h"

#include <optional>
#include <vector>

#include "platform/environment.h"

namespace qv {
namespace {

constexpr std::string_view kEnvironmentKey = "Environment";
constexpr std::string_view kMachineEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::string_view kPath = "Path";

std::unexpected<SetupError> registry_failure(std::string detail) {
  return fail(ErrorKind::registry, std::move(detail));
}

// %NAME% replaced by the variable's value; an unknown variable stays as written, as Windows leaves
// it.
std::string expanded(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('%', pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    auto value = name.empty() ? std::nullopt : platform::environment_variable(name);
    if (value) {
      out.append(*value);
      pos = close + 1;
    } else {
      // The second % may open the next variable.
      out.append(text.substr(open, close - open));
      pos = close;
    }
  }
  return out;
}

// The entries as the text holds them, empty ones included, split at semicolons outside quotes:
// joined again with ";" they give back the same text.
std::vector<std::string> raw_entries(std::string_view value) {
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (char c : value) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back().push_back(c);
    }
  }
  return entries;
}

std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out.push_back(';');
    out += entries[i];
  }
  return out;
}

bool holds(std::string_view value, std::string_view folder) {
  const std::string wanted = comparable_path_entry(folder);
  for (const std::string& entry : raw_entries(value)) {
    if (!entry.empty() && comparable_path_entry(entry) == wanted) return true;
  }
  return false;
}

struct SavedPath {
  std::string text;
  bool expandable = true;  // the type a missing value is created with
  bool exists = false;
};

Result<SavedPath> read_user_path(platform::Registry& registry) {
  auto value = registry.read(platform::RegistryHive::current_user, kEnvironmentKey, kPath);
  if (!value) return registry_failure(value.error());
  if (!value->has_value()) return SavedPath{};
  const platform::RegistryValue& found = **value;
  if (found.type != platform::RegistryType::text &&
      found.type != platform::RegistryType::expandable_text) {
    return registry_failure("o valor Path do usuário não é texto");
  }
  return SavedPath{found.text, found.type == platform::RegistryType::expandable_text, true};
}

Status write_user_path(platform::Registry& registry, const SavedPath& path) {
  auto written = path.expandable
                     ? registry.write_expandable_text(platform::RegistryHive::current_user,
                                                      kEnvironmentKey, kPath, path.text)
                     : registry.write_text(platform::RegistryHive::current_user, kEnvironmentKey,
                                           kPath, path.text);
  if (!written) return registry_failure(written.error());
  return {};
}

bool on_machine_path(platform::Registry& registry, std::string_view folder) {
  auto value = registry.read(platform::RegistryHive::local_machine, kMachineEnvironmentKey, kPath);
  if (!value || !value->has_value()) return false;
  const platform::RegistryValue& found = **value;
  if (found.type != platform::RegistryType::text &&
      found.type != platform::RegistryType::expandable_text) {
    return false;
  }
  return holds(found.text, folder);
}

}  // namespace

std::string comparable_path_entry(std::string_view entry) {
  std::string text;
  for (char c : entry) {
    if (c != '"') text.push_back(c);
  }
  text = expanded(text);
  while (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Result<bool> on_saved_path(platform::Registry& registry, std::string_view folder) {
  auto user = read_user_path(registry);
  if (!user) return std::unexpected(user.error());
  return holds(user->text, folder) || on_machine_path(registry, folder);
}

Result<bool> add_to_user_path(platform::Registry& registry, std::string_view folder) {
  auto user = read_user_path(registry);
  if (!user) return std::unexpected(user.error());
  if (holds(user->text, folder) || on_machine_path(registry, folder)) return false;
  SavedPath changed = *user;
  if (!changed.text.empty() && !changed.text.ends_with(';')) changed.text.push_back(';');
  changed.text += folder;
  if (auto written = write_user_path(registry, changed); !written) {
    return std::unexpected(written.error());
  }
  registry.broadcast_environment_change();
  return true;
}

Result<bool> remove_from_user_path(platform::Registry& registry, std::string_view folder) {
  auto user = read_user_path(registry);
  if (!user) return std::unexpected(user.error());
  if (!user->exists) return false;
  const std::string wanted = comparable_path_entry(folder);
  std::vector<std::string> kept;
  bool removed = false;
  for (std::string& entry : raw_entries(user->text)) {
    if (!entry.empty() && comparable_path_entry(entry) == wanted) {
      removed = true;
    } else {
      kept.push_back(std::move(entry));
    }
  }
  if (!removed) return false;
  SavedPath changed = *user;
  changed.text = joined(kept);
  if (changed.text.empty()) {
    auto deleted = registry.remove(platform::RegistryHive::current_user, kEnvironmentKey, kPath);
    if (!deleted) return registry_failure(deleted.error());
  } else if (auto written = write_user_path(registry, changed); !written) {
    return std::unexpected(written.error());
  }
  registry.broadcast_environment_change();
  return true;
}

}  // namespace qv
