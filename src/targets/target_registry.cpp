#include "targets/target_registry.h"

#include "targets/claude_cli.h"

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
  return registry;
}

}  // namespace qv
