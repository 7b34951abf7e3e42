#pragma once
// `quorvane-setup-dev serve [--port N]`: the embedded page, the commands and the events for any
// browser on this machine, on 127.0.0.1 only.

#include "brand/brand_profile.h"
#include "commands/command.h"

namespace qv::dev {

// Prints the address to open (with the per-run secret) as the first stdout line, then serves
// until the process is stopped. Exit 2 for a usage error, 1 when the port cannot be bound.
int run_serve(const CommandTable& table, const BrandProfile& brand, int argc, char** argv);

}  // namespace qv::dev
