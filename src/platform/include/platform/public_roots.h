#pragma once
// The Mozilla root certificates, compiled in from Debian's bundle at build time.

#include <string_view>

namespace qv::net {

// PEM text of every public root certificate the program trusts.
std::string_view public_roots_pem();

}  // namespace qv::net
