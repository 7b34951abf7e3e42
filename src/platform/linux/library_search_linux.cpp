#include "platform/library_search.h"

namespace qv::platform {

// The dynamic loader never looks in the executable's or the current folder unless told to.
void restrict_library_search() {}

}  // namespace qv::platform
