#include "commands/key_commands.h"

#include "commands/args.h"
#include "commands/target_commands.h"
#include "keys/key_text.h"

namespace qv {
namespace {

KeyStatus status_of(ProbeVerdict verdict) {
  switch (verdict) {
    case ProbeVerdict::accepted:
      return KeyStatus::ok;
    case ProbeVerdict::trial_ended:
      return KeyStatus::trial_ended;
    case ProbeVerdict::rejected:
      return KeyStatus::rejected;
    case ProbeVerdict::unreachable:
    case ProbeVerdict::other:
      return KeyStatus::offline;
  }
  return KeyStatus::offline;
}

ProbeMode mode_for(TargetId id) {
  return id == TargetId::codex_cli || id == TargetId::codex_app ? ProbeMode::codex
                                                                : ProbeMode::claude;
}

}  // namespace

std::string_view to_string(KeyStatus status) {
  switch (status) {
    case KeyStatus::ok:
      return "ok";
    case KeyStatus::trial_ended:
      return "trial_ended";
    case KeyStatus::rejected:
      return "rejected";
    case KeyStatus::offline:
      return "offline";
    case KeyStatus::none:
      return "none";
  }
  return "none";
}

Json KeyStatusReport::to_json() const {
  Json out;
  out["status"] = std::string(to_string(status));
  out["key_masked"] = key_masked ? Json(*key_masked) : Json(nullptr);
  out["http_status"] = http_status ? Json(*http_status) : Json(nullptr);
  return out;
}

Json SignOutReport::to_json() const {
  Json out;
  out["key_removed"] = key_removed;
  Json list = Json::array();
  for (const auto& cleanup : targets) {
    Json item;
    item["target"] = std::string(to_string(cleanup.target));
    item["report"] = cleanup.report ? cleanup.report->to_json() : Json(nullptr);
    item["error"] = cleanup.error ? cleanup.error->to_json() : Json(nullptr);
    list.push_back(std::move(item));
  }
  out["targets"] = std::move(list);
  return out;
}

KeyProber gateway_prober(const BrandProfile& brand) {
  return [&brand](ProbeMode mode, const std::string& key, bool fresh) {
    return probe_gateway(mode, key, fresh, brand);
  };
}

Result<KeyStatusReport> key_status_of(const std::optional<std::string>& key,
                                      const KeyProber& probe) {
  if (!key) return KeyStatusReport{};
  // Such a key never reaches the gateway: the answer would be about the request, not the key.
  if (auto usable = check_stored_key(*key); !usable) return std::unexpected(usable.error());
  auto result = probe(ProbeMode::claude, *key, false);
  if (!result) return std::unexpected(result.error());
  return KeyStatusReport{status_of(result->verdict), mask_key(*key), result->status};
}

Result<std::string> store_api_key(KeyStore& keys, std::string_view api_key) {
  auto checked = check_key(api_key);
  if (!checked) return std::unexpected(checked.error());
  if (auto saved = keys.save_key(*checked); !saved) return std::unexpected(saved.error());
  return mask_key(*checked);
}

Result<std::optional<std::string>> stored_api_key(KeyStore& keys) {
  auto stored = keys.load_key();
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::optional<std::string>{};
  return std::optional<std::string>(mask_key(**stored));
}

Result<KeyStatusReport> key_status(KeyStore& keys, const KeyProber& probe) {
  auto stored = keys.load_key();
  if (!stored) return std::unexpected(stored.error());
  return key_status_of(*stored, probe);
}

Result<KeyStatusReport> probe_candidate_key(std::string_view api_key, const KeyProber& probe) {
  auto checked = check_key(api_key);
  if (!checked) return std::unexpected(checked.error());
  return key_status_of(*checked, probe);
}

Result<KeyStatusReport> probe_disk_key(ToolTarget& target, const KeyProber& probe) {
  auto state = target.key_state();
  if (!state) return std::unexpected(state.error());
  return key_status_of(state->key, probe);
}

Result<std::string> adopt_disk_key(ToolTarget& target, KeyStore& keys, const KeyProber& probe) {
  auto state = target.key_state();
  if (!state) return std::unexpected(state.error());
  auto stored = keys.load_key();
  if (!stored) return std::unexpected(stored.error());
  if (*stored) {
    return fail(ErrorKind::invalid_key, NativeText(TextCode::key_already_stored));
  }
  if (!state->key) return fail(ErrorKind::no_key);
  auto status = key_status_of(state->key, probe);
  if (!status) return std::unexpected(status.error());
  if (status->status != KeyStatus::ok) {
    return fail(ErrorKind::invalid_key, NativeText(TextCode::key_found_inactive));
  }
  // The tool's key is taken exactly as the tool holds it.
  if (auto saved = keys.save_key(*state->key); !saved) return std::unexpected(saved.error());
  return mask_key(*state->key);
}

Result<ProbeResult> probe_key(TargetId id, bool fresh, KeyStore& keys, const KeyProber& probe) {
  auto key = keys.require_key();
  if (!key) return std::unexpected(key.error());
  if (auto usable = check_stored_key(*key); !usable) return std::unexpected(usable.error());
  return probe(mode_for(id), *key, fresh);
}

Result<SignOutReport> sign_out(bool remove_from_targets, KeyStore& keys,
                               const TargetRegistry& targets, const BrandProfile& brand,
                               ProgressSink& progress) {
  auto stored = keys.load_key();
  if (!stored) return std::unexpected(stored.error());
  if (auto cleared = keys.clear_key(); !cleared) return std::unexpected(cleared.error());

  SignOutReport report;
  report.key_removed = stored->has_value();
  if (!remove_from_targets) return report;
  for (TargetId id : brand.enabled_targets) {
    ToolTarget* target = targets.find(id);
    if (target == nullptr) continue;
    // One tool failing does not keep the others configured.
    auto removed = unconfigure_target(*target, progress);
    if (removed && *stored) {
      for (auto& warning : target->key_kept_elsewhere(**stored)) removed->warn(std::move(warning));
    }
    if (removed) {
      report.targets.push_back({id, std::move(*removed), std::nullopt});
    } else {
      report.targets.push_back({id, std::nullopt, removed.error()});
    }
  }
  return report;
}

namespace {

Json probe_report_json(const ProbeResult& result) {
  Json out;
  out["verdict"] = std::string(to_string(result.verdict));
  out["status"] = result.status;
  return out;
}

// Every key command runs on the blocking pool: the key store and the gateway may keep it waiting.
Command key_command(std::string name,
                    std::function<CommandOutcome(const ArgReader&, CommandContext&)> body) {
  return {.name = std::move(name),
          .mode = Command::Mode::blocking,
          .run = std::move(body),
          .interrupted = {}};
}

}  // namespace

void register_key_commands(CommandTable& table, const TargetRegistry& targets) {
  const auto report_json = [](const KeyStatusReport& r) { return r.to_json(); };
  const auto text_json = [](const std::string& masked) { return Json(masked); };

  table.add(key_command("store_api_key", [=](const ArgReader& args, CommandContext&) {
    auto key = args.text("apiKey");
    if (!key) return CommandOutcome(std::unexpected(Rejection::plain(key.error())));
    return answer_with(store_api_key(system_key_store(), *key), text_json);
  }));
  table.add(key_command("clear_api_key", [](const ArgReader&, CommandContext&) -> CommandOutcome {
    auto cleared = system_key_store().clear_key();
    if (!cleared) return std::unexpected(Rejection::from(cleared.error()));
    return Json(nullptr);
  }));
  table.add(key_command("stored_api_key", [](const ArgReader&, CommandContext&) {
    return answer_with(stored_api_key(system_key_store()),
                       [](const std::optional<std::string>& masked) {
                         return masked ? Json(*masked) : Json(nullptr);
                       });
  }));
  table.add(key_command("key_status", [=](const ArgReader&, CommandContext& context) {
    return answer_with(key_status(system_key_store(), gateway_prober(context.brand)), report_json);
  }));
  table.add(key_command("probe_candidate_key", [=](const ArgReader& args, CommandContext& context) {
    auto key = args.text("apiKey");
    if (!key) return CommandOutcome(std::unexpected(Rejection::plain(key.error())));
    return answer_with(probe_candidate_key(*key, gateway_prober(context.brand)), report_json);
  }));
  table.add(
      key_command("probe_disk_key", [=, &targets](const ArgReader& args, CommandContext& context) {
        auto target = target_argument(args, context.brand, targets);
        if (!target) return CommandOutcome(std::unexpected(target.error()));
        return answer_with(probe_disk_key(**target, gateway_prober(context.brand)), report_json);
      }));
  table.add(
      key_command("adopt_disk_key", [=, &targets](const ArgReader& args, CommandContext& context) {
        auto target = target_argument(args, context.brand, targets);
        if (!target) return CommandOutcome(std::unexpected(target.error()));
        return answer_with(
            adopt_disk_key(**target, system_key_store(), gateway_prober(context.brand)), text_json);
      }));
  table.add(key_command("probe_key", [](const ArgReader& args, CommandContext& context) {
    auto id = args.target("id", context.brand);
    if (!id) return CommandOutcome(std::unexpected(Rejection::plain(id.error())));
    auto fresh = args.boolean("fresh");
    if (!fresh) return CommandOutcome(std::unexpected(Rejection::plain(fresh.error())));
    return answer_with(probe_key(*id, *fresh, system_key_store(), gateway_prober(context.brand)),
                       probe_report_json);
  }));
  table.add(key_command("sign_out", [&targets](const ArgReader& args, CommandContext& context) {
    auto remove = args.boolean("removeFromTargets");
    if (!remove) return CommandOutcome(std::unexpected(Rejection::plain(remove.error())));
    return answer_with(
        sign_out(*remove, system_key_store(), targets, context.brand, context.progress),
        [](const SignOutReport& r) { return r.to_json(); });
  }));
}

}  // namespace qv
