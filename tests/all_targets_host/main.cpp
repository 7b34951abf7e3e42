// quorvane-setup-dev-all-targets: the developer host under a test-only brand that offers all four
// built-in targets, so tests can drive the Codex targets through the bridge. Never shipped.

#include "brand/target_id.h"
#include "dev_host/dev_host.h"

int main(int argc, char** argv) {
  return qv::dev::run_dev_host(argc, argv, [](qv::BrandProfile& brand) {
    brand.enabled_targets.assign(qv::kAllTargets.begin(), qv::kAllTargets.end());
  });
}
