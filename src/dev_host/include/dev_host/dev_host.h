#pragma once
// The developer host's command line, shared by quorvane-setup-dev and the test-only host whose
// brand offers every built-in target.

#include <functional>

#include "brand/brand_profile.h"

namespace qv::dev {

// `call` or `serve` with the compiled-in brand built from the QV_DEV_* deployment, after
// `adjust_brand` has had its say.
int run_dev_host(int argc, char** argv,
                 const std::function<void(BrandProfile&)>& adjust_brand = nullptr);

}  // namespace qv::dev
