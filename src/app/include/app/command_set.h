#pragma once
// The application's complete command set, as the page sees it, with the targets it drives.

#include "brand/brand_profile.h"
#include "commands/command.h"
#include "targets/target_registry.h"

namespace qv {

class CommandSet {
 public:
  explicit CommandSet(const BrandProfile& brand);
  CommandSet(const CommandSet&) = delete;
  CommandSet& operator=(const CommandSet&) = delete;

  const CommandTable& table() const { return table_; }
  const TargetRegistry& targets() const { return targets_; }

 private:
  TargetRegistry targets_;
  CommandTable table_;
};

}  // namespace qv
