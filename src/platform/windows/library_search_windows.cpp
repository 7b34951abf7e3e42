#include <windows.h>

#include "platform/library_search.h"

namespace qv::platform {

// The network libraries (winhttp, crypt32) are imported on first use, not at load time, so this
// runs before they are looked for; everything loaded at load time is one of the system's known
// libraries, which Windows never takes from the executable's folder.
void restrict_library_search() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace qv::platform
