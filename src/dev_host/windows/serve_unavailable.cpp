// `serve` for the Windows build, which has no HTTP server library: says so and fails.

#include <iostream>

#include "dev_host/dev_serve.h"

namespace qv::dev {

int run_serve(const CommandTable&, const BrandProfile&, int, char**) {
  std::cerr << "serve is not available in this build; use call\n";
  return 2;
}

}  // namespace qv::dev
