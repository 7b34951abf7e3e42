#pragma once
// `quorvane-setup-dev call COMMAND [JSON-ARGS]`: one command, in-process.

#include "brand/brand_profile.h"
#include "commands/command.h"

namespace qv::dev {

// Result or rejection as one JSON line on stdout (exit 0 / 1); progress events as JSON lines on
// stderr. Exit 2 for a usage error.
int run_call(const CommandTable& table, const BrandProfile& brand, int argc, char** argv);

}  // namespace qv::dev
