#pragma once
// Where the process may load libraries from, decided once at start-up before anything loads one.

namespace qv::platform {

// Windows: only the system folder from now on (and a library's own folder when it is loaded by
// its full path with that folder asked for). A user starts the app from Downloads, where a
// planted copy of a system library would otherwise be loaded with the user's rights. Elsewhere
// there is nothing to do.
void restrict_library_search();

}  // namespace qv::platform
