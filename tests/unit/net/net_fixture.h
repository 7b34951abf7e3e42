#pragma once
// Local HTTPS services signed by the test authority, and deployment values that trust it.

#include <memory>
#include <string>

#include "brand/brand_profile.h"
#include "scripted_server.h"

namespace qv::testing {

inline std::string authority_file(const std::string& name) {
  return test_authority_dir() + "/" + name;
}

// A service whose certificate the test authority signed.
inline std::unique_ptr<ScriptedServer> trusted_service() {
  return std::make_unique<ScriptedServer>(authority_file("server.pem"),
                                          authority_file("server.key"));
}

// A service whose certificate an authority nobody trusts signed.
inline std::unique_ptr<ScriptedServer> untrusted_service() {
  return std::make_unique<ScriptedServer>(authority_file("untrusted-server.pem"),
                                          authority_file("untrusted-server.key"));
}

// The public roots plus the test authority, as the local deployment has them.
inline DeploymentValues local_deployment() {
  DeploymentValues values;
  values.extra_ca_pem = read_text_file(authority_file("ca.pem"));
  return values;
}

// Brand values pointing every service at the given origins.
inline BrandProfile brand_with(const std::string& site, const std::string& engine,
                               const std::string& gateway, const std::string& signup) {
  DeploymentValues values = local_deployment();
  values.site_url = site;
  values.engine_url = engine;
  values.gateway_url = gateway;
  values.signup_url = signup;
  return BrandProfile::from(std::move(values));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace qv::testing
