#include "targets/target_registry.h"

#include "targets/claude_app.h"
#include "targets/claude_cli.h"
#include "targets/codex_app.h"
#include "targets/codex_cli.h"

namespace qv {

void TargetRegistry::add(std::unique_ptr<ToolTarget> target) {
  const auto slot = static_cast<std::size_t>(target->id());
  targets_.at(slot) = std::move(target);
}

ToolTarget* TargetRegistry::find(TargetId id) const {
  return targets_.at(static_cast<std::size_t>(id)).get();
}

TargetRegistry make_target_registry(const BrandProfile& brand) {
  TargetRegistry registry;
  registry.add(make_claude_cli_target(brand));
  // Built in whatever the brand offers; the bridge refuses the ids it does not enable.
  registry.add(make_codex_cli_target(brand));
  registry.add(make_codex_app_target(brand));
  registry.add(make_claude_app_target(brand));
  return registry;
}

}  // namespace qv
