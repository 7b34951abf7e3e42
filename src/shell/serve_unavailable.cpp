// `serve` for builds without an HTTP server library (the Windows build): says so and fails.

#include <iostream>

#include "shell/dev_serve.h"

namespace qv::dev {

int run_serve(const CommandTable&, const BrandProfile&, int, char**) {
  std::cerr << "serve is not available in this build; use call\n";
  return 2;
}

}  // namespace qv::dev
