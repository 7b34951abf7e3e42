#pragma once
// Opens an address with the desktop's default handler.

#include "core/progress.h"

namespace qv::platform {

// The operating system's own opener (no address checks: callers decide what may be opened).
UrlOpener& system_url_opener();

}  // namespace qv::platform
