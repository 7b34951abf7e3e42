#pragma once
// Claude Code's user settings as the claude_cli target sees them: only the member "env" (the
// environment Claude Code applies to itself) is read or changed; everything else is carried
// through untouched. Pure functions on parsed documents, so every rule is testable without disk.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "brand/brand_profile.h"
#include "core/json.h"
#include "core/reports.h"

namespace qv {

struct ClaudeRemoteConfig;

inline constexpr std::string_view kClaudeBaseUrlName = "ANTHROPIC_BASE_URL";
inline constexpr std::string_view kClaudeAuthTokenName = "ANTHROPIC_AUTH_TOKEN";
// Claude Code's member mapping Anthropic model ids to the provider's names for them.
inline constexpr std::string_view kClaudeModelOverridesName = "modelOverrides";

// The model names of the built-in configuration, as any build wrote them. Unconfigure always
// removes them, whatever the downloaded document said at configure time.
inline constexpr std::array<std::string_view, 5> kClaudeBuiltInModelNames{
    "ANTHROPIC_MODEL", "ANTHROPIC_SMALL_FAST_MODEL", "ANTHROPIC_DEFAULT_OPUS_MODEL",
    "ANTHROPIC_DEFAULT_SONNET_MODEL", "ANTHROPIC_DEFAULT_HAIKU_MODEL"};

// Where the tool's "env" points. `env` may be any JSON value (an absent member is passed as null).
GatewayState claude_env_gateway_state(const Json& env, const BrandProfile& brand);

// The key the tool would send. Blankness decides; a key that is not blank is returned exactly as
// stored, surrounding blanks included.
KeyState claude_env_key_state(const Json& env);

// The names one configuration writes: the document's names in its order, then the base address
// and the key.
std::vector<std::string> claude_managed_keys(const Json& remote_env);

// The names unconfigure removes from "env" under `record`: the built-in model names, the base
// address, the key, then the string elements of the record's "written".
std::vector<std::string> claude_removed_names(const Json& record);

// The state record after a configuration. "written" gains the managed names it lacks. When the
// tool was not yet pointed at the gateway, "previous" becomes the current values of every name a
// later unconfigure removes (the managed names first, in their order; absent names stay absent);
// otherwise the first saved values are kept.
Json claude_record_after_configure(const Json& env, bool already_ours,
                                   const std::vector<std::string>& managed, const Json& record);

// Sets the document's names, the base address and the key in `env` (an object), each in place
// when it exists, appended otherwise.
void write_claude_env(Json& env, const ClaudeRemoteConfig& remote, const std::string& key);

// Removes every name this application may have written (built-in model names, base address, key,
// and the record's "written"), puts back the record's "previous" values, and drops "env" from
// `settings` when nothing is left in it. `settings` must hold "env" as an object.
void restore_claude_env(Json& settings, const Json& record);

// What the record's "previous" would have said, from an "env" read before any configuration: the
// values it held of every name removal takes out under `record`.
Json claude_previous_from(const Json& earlier_env, const Json& record);

// Without the earlier values, takes out only what is provably ours: the base address and the key
// (the file points at the gateway), the names the record says were written, and built-in model
// names still holding the built-in value (`built_in_env`). Drops "env" when nothing is left in
// it. `settings` must hold "env" as an object.
void remove_claude_env_of_ours(Json& settings, const Json& record, const Json& built_in_env);

// The value a built-in model name held when an earlier build wrote it: the built-in configuration's
// value, or the one written before the name was dropped from it (ANTHROPIC_SMALL_FAST_MODEL).
const Json* claude_built_in_value(const Json& built_in_env, std::string_view name);

// "modelOverrides" is kept by the same rules as "env", per Anthropic model id: the record's
// "previous_model_overrides" holds the user's values of the ids configuration writes (taken when
// the tool was not yet pointed at the gateway, or when an older record has none), and
// "written_model_overrides" every id any configuration wrote.
Json claude_record_overrides_after_configure(const Json& settings_overrides, bool already_ours,
                                             const Json& remote_overrides, const Json& record);
// Sets each of `overrides` in the settings' "modelOverrides" (an object or absent: created at the
// end of the file's object only when there is something to write).
void write_claude_model_overrides(Json& settings, const Json& overrides);
// Removes the record's written ids from "modelOverrides", puts back the record's previous values,
// and drops the member when nothing is left in it. A member that is not an object is left alone.
void restore_claude_model_overrides(Json& settings, const Json& record);
// What "previous_model_overrides" would have said, from the member as a backup before any
// configuration held it.
Json claude_previous_overrides_from(const Json& earlier_overrides, const Json& record);
// Without the earlier values: removes only the written ids that still hold a value we write
// (`ours`), and drops the member when nothing is left in it.
void remove_claude_overrides_of_ours(Json& settings, const Json& record, const Json& ours);

}  // namespace qv
