#include "dev_host/dev_host.h"

#include <cstring>
#include <iostream>

#include "app/command_set.h"
#include "dev_host/dev_call.h"
#include "dev_host/dev_deployment.h"
#include "dev_host/dev_serve.h"

namespace qv::dev {
namespace {

int usage() {
  std::cerr
      << "usage:\n"
         "  quorvane-setup-dev call COMMAND [JSON-ARGS | -]   (- reads the arguments from stdin)\n"
         "  quorvane-setup-dev serve [--port N]\n";
  return 2;
}

}  // namespace

int run_dev_host(int argc, char** argv, const std::function<void(BrandProfile&)>& adjust_brand) {
  if (argc < 2) return usage();
  auto values = deployment_from_environment();
  if (!values) {
    std::cerr << values.error() << '\n';
    return 2;
  }
  BrandProfile brand = BrandProfile::from(std::move(*values));
  if (adjust_brand) adjust_brand(brand);
  const CommandSet commands(brand);
  if (std::strcmp(argv[1], "call") == 0)
    return run_call(commands.table(), brand, argc - 2, argv + 2);
  if (std::strcmp(argv[1], "serve") == 0) {
    return run_serve(commands.table(), brand, argc - 2, argv + 2);
  }
  return usage();
}

}  // namespace qv::dev
