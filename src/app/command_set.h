#pragma once
// The application's complete command set, as the page sees it.

#include "bridge/command.h"

namespace qv {

CommandTable build_command_table();

}  // namespace qv
