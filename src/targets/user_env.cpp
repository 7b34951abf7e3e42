#include "targets/user_env.h"

namespace qv {
namespace {

constexpr std::string_view kEnvironmentKey = "Environment";
constexpr auto kUser = platform::RegistryHive::current_user;

std::unexpected<SetupError> registry_failure(std::string detail) {
  return fail(ErrorKind::registry, std::move(detail));
}

std::string_view type_text(platform::RegistryType type) {
  switch (type) {
    case platform::RegistryType::number32:
      return "número de 32 bits";
    case platform::RegistryType::number64:
      return "número de 64 bits";
    default:
      return "dados binários";
  }
}

}  // namespace

Result<std::optional<std::string>> read_user_env(platform::Registry& registry,
                                                 std::string_view name) {
  auto value = registry.read(kUser, kEnvironmentKey, name);
  if (!value) return registry_failure(value.error());
  if (!value->has_value()) return std::optional<std::string>{};
  const auto& found = **value;
  if (found.type != platform::RegistryType::text &&
      found.type != platform::RegistryType::expandable_text) {
    return registry_failure("o valor " + std::string(name) + " não é texto (" +
                            std::string(type_text(found.type)) + ")");
  }
  return std::optional<std::string>(found.text);
}

Status set_user_env(platform::Registry& registry, std::string_view name, std::string_view value) {
  auto written = registry.write_text(kUser, kEnvironmentKey, name, value);
  if (!written) return registry_failure(written.error());
  registry.broadcast_environment_change();
  return {};
}

Result<bool> delete_user_env(platform::Registry& registry, std::string_view name) {
  auto removed = registry.remove(kUser, kEnvironmentKey, name);
  if (!removed) return registry_failure(removed.error());
  if (*removed) registry.broadcast_environment_change();
  return *removed;
}

Result<SharedKeyRelease> release_codex_key_variable(platform::Registry& registry,
                                                    bool other_target_uses_it) {
  SharedKeyRelease release;
  if (other_target_uses_it) {
    release.warning = NativeText(TextCode::warning_key_variable_kept,
                                 {{"variable", std::string(kCodexKeyVariable)}});
    return release;
  }
  auto deleted = delete_user_env(registry, kCodexKeyVariable);
  if (!deleted) return std::unexpected(deleted.error());
  release.changed = *deleted;
  return release;
}

}  // namespace qv
