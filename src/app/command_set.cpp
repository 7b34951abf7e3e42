#include "app/command_set.h"

#include "commands/folder_commands.h"
#include "commands/key_commands.h"
#include "commands/signup_commands.h"
#include "commands/site_commands.h"
#include "commands/support_commands.h"
#include "commands/target_commands.h"
#include "commands/working_commands.h"

namespace qv {

CommandSet::CommandSet(const BrandProfile& brand) : targets_(make_target_registry(brand)) {
  register_site_commands(table_);
  register_target_commands(table_, targets_);
  register_key_commands(table_, targets_);
  register_signup_commands(table_);
  register_folder_commands(table_);
  register_working_commands(table_, targets_);
  register_support_commands(table_, targets_);
}

}  // namespace qv
