#pragma once
// `get_urls` (answered on the main thread) and `open_setup_page` (on the blocking pool, as the
// opener may wait for the desktop's handler).

#include "commands/command.h"

namespace qv {

void register_site_commands(CommandTable& table);

}  // namespace qv
