#pragma once
// `get_urls` and `open_setup_page`: the two synchronous commands.

#include "bridge/command.h"

namespace qv {

void register_site_commands(CommandTable& table);

}  // namespace qv
