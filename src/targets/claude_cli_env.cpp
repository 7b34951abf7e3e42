#include "targets/claude_cli_env.h"

#include <algorithm>

#include "core/utf8.h"
#include "net/remote_config.h"
#include "system/ordered_object.h"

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

// The string elements of the record's "written", in order.
std::vector<std::string> written_of(const Json& record) {
  std::vector<std::string> names;
  if (!record.is_object()) return names;
  if (auto written = record.find("written"); written != record.end() && written->is_array()) {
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
      const bool holds_built_in = value != env.end() && built_in_env.is_object() &&
                                  built_in_env.contains(name) && built_in_env.at(name) == *value;
      if (!holds_built_in) continue;
    }
    remove_member(env, name);
  }
  if (env.empty()) remove_member(settings, "env");
}

}  // namespace qv
