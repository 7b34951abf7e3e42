// quorvane-setup-dev: the command layer from a terminal or served to a local browser.
// A developer tool; never shipped to users.

#include <cstring>
#include <iostream>

#include "app/command_set.h"
#include "shell/dev_call.h"
#include "shell/dev_deployment.h"
#include "shell/dev_serve.h"

namespace {

int usage() {
  std::cerr << "usage:\n"
               "  quorvane-setup-dev call COMMAND [JSON-ARGS | -]   (- reads the arguments from stdin)\n"
               "  quorvane-setup-dev serve [--port N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  auto values = qv::dev::deployment_from_environment();
  if (!values) {
    std::cerr << values.error() << '\n';
    return 2;
  }
  const qv::BrandProfile brand = qv::BrandProfile::from(std::move(*values));
  const qv::CommandSet commands(brand);
  if (std::strcmp(argv[1], "call") == 0) {
    return qv::dev::run_call(commands.table(), brand, argc - 2, argv + 2);
  }
  if (std::strcmp(argv[1], "serve") == 0) {
    return qv::dev::run_serve(commands.table(), brand, argc - 2, argv + 2);
  }
  return usage();
}
