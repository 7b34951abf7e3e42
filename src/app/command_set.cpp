#include "app/command_set.h"

#include "bridge/site_commands.h"
#include "keys/key_commands.h"
#include "net/signup_commands.h"
#include "targets/target_commands.h"

namespace qv {

CommandSet::CommandSet(const BrandProfile& brand) : targets_(make_target_registry(brand)) {
  register_site_commands(table_);
  register_target_commands(table_, targets_);
  register_key_commands(table_, targets_);
  register_signup_commands(table_);
}

}  // namespace qv
