// quorvane-setup-dev: the command layer from a terminal or served to a local browser.
// A developer tool; never shipped to users.

#include "dev_host/dev_host.h"
#include "platform/library_search.h"

int main(int argc, char** argv) {
  qv::platform::restrict_library_search();
  return qv::dev::run_dev_host(argc, argv);
}
