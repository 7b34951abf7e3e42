#pragma once
// Every managed tool, by id. Built once and alive for the whole run; targets keep no state
// between calls, so one registry serves concurrent commands.

#include <array>
#include <memory>

#include "brand/brand_profile.h"
#include "targets/tool_target.h"

namespace qv {

class TargetRegistry {
 public:
  TargetRegistry() = default;
  void add(std::unique_ptr<ToolTarget> target);
  // nullptr when no target of that id is built in.
  ToolTarget* find(TargetId id) const;

 private:
  std::array<std::unique_ptr<ToolTarget>, kAllTargets.size()> targets_;
};

// The registry with every target this program has built in.
TargetRegistry make_target_registry(const BrandProfile& brand);

}  // namespace qv
