#include "app/command_set.h"

#include "bridge/site_commands.h"
#include "net/signup_commands.h"

namespace qv {

CommandTable build_command_table() {
  CommandTable table;
  register_site_commands(table);
  register_signup_commands(table);
  return table;
}

}  // namespace qv
