#include "targets/claude_cli_env.h"

#include <algorithm>

#include "core/utf8.h"
#include "net/remote_config.h"
#include "system/formats/ordered_object.h"

namespace qv {
namespace {

// The value of `name` when `env` is an object holding it as a string.
const std::string* env_text(const Json& env, std::string_view name) {
  if (!env.is_object()) return nullptr;
  auto found = env.find(name);
  if (found == env.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

bool is_blank(std::string_view text) {
  return utf8::trim_white_space(text).empty();
}

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The string elements of the record's array `member` ("written" by default), in order.
std::vector<std::string> written_of(const Json& record, std::string_view member = "written") {
  std::vector<std::string> names;
  if (!record.is_object()) return names;
  if (auto written = record.find(member); written != record.end() && written->is_array()) {
    for (const Json& element : *written) {
      if (element.is_string()) names.push_back(element.get<std::string>());
    }
  }
  return names;
}

}  // namespace

GatewayState claude_env_gateway_state(const Json& env, const BrandProfile& brand) {
  const std::string* address = env_text(env, kClaudeBaseUrlName);
  if (address == nullptr) return GatewayState::none;
  if (is_gateway_address(*address, brand)) return GatewayState::ours;
  if (is_blank(*address)) return GatewayState::none;
  return GatewayState::other;
}

KeyState claude_env_key_state(const Json& env) {
  const std::string* key = env_text(env, kClaudeAuthTokenName);
  if (key == nullptr || is_blank(*key)) return {std::nullopt, IncompleteReason::missing_api_key};
  return {*key, std::nullopt};
}

std::vector<std::string> claude_managed_keys(const Json& remote_env) {
  std::vector<std::string> names;
  if (remote_env.is_object()) {
    for (const auto& member : remote_env.items()) names.push_back(member.key());
  }
  names.emplace_back(kClaudeBaseUrlName);
  names.emplace_back(kClaudeAuthTokenName);
  return names;
}

std::vector<std::string> claude_removed_names(const Json& record) {
  std::vector<std::string> names(kClaudeBuiltInModelNames.begin(), kClaudeBuiltInModelNames.end());
  names.emplace_back(kClaudeBaseUrlName);
  names.emplace_back(kClaudeAuthTokenName);
  for (std::string& name : written_of(record)) names.push_back(std::move(name));
  return names;
}

Json claude_record_after_configure(const Json& env, bool already_ours,
                                   const std::vector<std::string>& managed, const Json& record) {
  Json updated = record.is_object() ? record : Json::object();

  std::vector<std::string> written_names;
  if (auto found = updated.find("written"); found != updated.end() && found->is_array()) {
    for (const Json& element : *found) {
      if (element.is_string() && !contains_name(written_names, element.get<std::string>())) {
        written_names.push_back(element.get<std::string>());
      }
    }
  }
  for (const std::string& name : managed) {
    if (!contains_name(written_names, name)) written_names.push_back(name);
  }
  Json written(written_names);

  if (!already_ours) {
    // Every name removal will take out is saved, not only those this document writes: a model
    // name the document leaves out may hold the user's own value, and removal deletes it.
    std::vector<std::string> saved = managed;
    for (std::string& name : claude_removed_names(Json{{"written", written}})) {
      if (!contains_name(saved, name)) saved.push_back(std::move(name));
    }
    Json previous = Json::object();
    for (const std::string& name : saved) {
      auto found = env.find(name);
      if (found != env.end()) put_member(previous, name, *found);
    }
    put_member(updated, "previous", std::move(previous));
  }
  put_member(updated, "written", std::move(written));
  return updated;
}

void write_claude_env(Json& env, const ClaudeRemoteConfig& remote, const std::string& key) {
  if (remote.env.is_object()) {
    for (const auto& member : remote.env.items()) put_member(env, member.key(), member.value());
  }
  put_member(env, std::string(kClaudeBaseUrlName), remote.base_url);
  put_member(env, std::string(kClaudeAuthTokenName), key);
}

void restore_claude_env(Json& settings, const Json& record) {
  Json& env = settings["env"];
  for (const std::string& name : claude_removed_names(record)) remove_member(env, name);

  if (record.is_object()) {
    if (auto previous = record.find("previous");
        previous != record.end() && previous->is_object()) {
      for (const auto& member : previous->items()) put_member(env, member.key(), member.value());
    }
  }

  if (env.empty()) remove_member(settings, "env");
}

Json claude_previous_from(const Json& earlier_env, const Json& record) {
  Json previous = Json::object();
  if (!earlier_env.is_object()) return previous;
  for (const std::string& name : claude_removed_names(record)) {
    auto found = earlier_env.find(name);
    if (found != earlier_env.end() && !previous.contains(name)) put_member(previous, name, *found);
  }
  return previous;
}

void remove_claude_env_of_ours(Json& settings, const Json& record, const Json& built_in_env) {
  Json& env = settings["env"];
  const std::vector<std::string> written = written_of(record);
  for (const std::string& name : claude_removed_names(record)) {
    const bool built_in_model =
        std::ranges::find(kClaudeBuiltInModelNames, name) != kClaudeBuiltInModelNames.end();
    // A model name nobody recorded writing is ours only while it holds our built-in value.
    if (built_in_model && !contains_name(written, name)) {
      auto value = env.find(name);
      const Json* ours = claude_built_in_value(built_in_env, name);
      const bool holds_built_in = value != env.end() && ours != nullptr && *ours == *value;
      if (!holds_built_in) continue;
    }
    remove_member(env, name);
  }
  if (env.empty()) remove_member(settings, "env");
}

const Json* claude_built_in_value(const Json& built_in_env, std::string_view name) {
  // What builds wrote before the deprecated name left the built-in configuration.
  static const Json kSmallFast = "Sonnet 5.5";
  if (built_in_env.is_object()) {
    if (auto found = built_in_env.find(name); found != built_in_env.end()) return &*found;
  }
  return name == "ANTHROPIC_SMALL_FAST_MODEL" ? &kSmallFast : nullptr;
}

namespace {

constexpr std::string_view kPreviousOverrides = "previous_model_overrides";
constexpr std::string_view kWrittenOverrides = "written_model_overrides";

// The settings' "modelOverrides" when it is an object, else null.
Json* overrides_in(Json& settings) {
  auto found = settings.find(kClaudeModelOverridesName);
  return found != settings.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace

Json claude_record_overrides_after_configure(const Json& settings_overrides, bool already_ours,
                                             const Json& remote_overrides, const Json& record) {
  Json updated = record.is_object() ? record : Json::object();
  const std::vector<std::string> written = written_of(updated, kWrittenOverrides);
  std::vector<std::string> unique;
  for (const std::string& id : written) {
    if (!contains_name(unique, id)) unique.push_back(id);
  }
  if (remote_overrides.is_object()) {
    for (const auto& member : remote_overrides.items()) {
      if (!contains_name(unique, member.key())) unique.push_back(member.key());
    }
  }
  // Nothing written, now or before: the record stays as it was.
  if (unique.empty()) return updated;
  const bool has_previous =
      updated.contains(kPreviousOverrides) && updated.at(kPreviousOverrides).is_object();
  // A record from before overrides were written has none: what the file holds now is the user's.
  if (!already_ours || !has_previous) {
    Json previous = Json::object();
    if (settings_overrides.is_object()) {
      for (const std::string& id : unique) {
        if (auto found = settings_overrides.find(id); found != settings_overrides.end()) {
          put_member(previous, id, *found);
        }
      }
    }
    put_member(updated, std::string(kPreviousOverrides), std::move(previous));
  } else if (settings_overrides.is_object()) {
    // An id no configuration wrote before holds the user's value: it is saved too.
    Json& previous = updated[std::string(kPreviousOverrides)];
    for (const std::string& id : unique) {
      auto found = settings_overrides.find(id);
      if (found != settings_overrides.end() && !contains_name(written, id) &&
          !previous.contains(id)) {
        put_member(previous, id, *found);
      }
    }
  }
  put_member(updated, std::string(kWrittenOverrides), Json(unique));
  return updated;
}

void write_claude_model_overrides(Json& settings, const Json& overrides) {
  if (!overrides.is_object() || overrides.empty()) return;
  if (!settings.contains(kClaudeModelOverridesName)) {
    put_member(settings, std::string(kClaudeModelOverridesName), Json::object());
  }
  Json& member = settings[std::string(kClaudeModelOverridesName)];
  for (const auto& [id, name] : overrides.items()) put_member(member, id, name);
}

void restore_claude_model_overrides(Json& settings, const Json& record) {
  Json* member = overrides_in(settings);
  if (member == nullptr) return;
  for (const std::string& id : written_of(record, kWrittenOverrides)) remove_member(*member, id);
  if (record.is_object()) {
    if (auto previous = record.find(kPreviousOverrides);
        previous != record.end() && previous->is_object()) {
      for (const auto& [id, name] : previous->items()) put_member(*member, id, name);
    }
  }
  if (member->empty()) remove_member(settings, kClaudeModelOverridesName);
}

Json claude_previous_overrides_from(const Json& earlier_overrides, const Json& record) {
  Json previous = Json::object();
  if (!earlier_overrides.is_object()) return previous;
  for (const std::string& id : written_of(record, kWrittenOverrides)) {
    auto found = earlier_overrides.find(id);
    if (found != earlier_overrides.end() && !previous.contains(id)) {
      put_member(previous, id, *found);
    }
  }
  return previous;
}

void remove_claude_overrides_of_ours(Json& settings, const Json& record, const Json& ours) {
  Json* member = overrides_in(settings);
  if (member == nullptr || !ours.is_object()) return;
  std::vector<std::string> ids = written_of(record, kWrittenOverrides);
  for (const auto& [id, name] : ours.items()) {
    if (!contains_name(ids, id)) ids.push_back(id);
  }
  for (const std::string& id : ids) {
    auto value = member->find(id);
    auto our_value = ours.find(id);
    if (value != member->end() && our_value != ours.end() && *value == *our_value) {
      remove_member(*member, id);
    }
  }
  if (member->empty()) remove_member(settings, kClaudeModelOverridesName);
}

}  // namespace qv
