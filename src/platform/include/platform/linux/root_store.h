#pragma once
// The trusted roots as OpenSSL certificate stores, built once per process for each distinct set:
// parsing the hundred and more public roots costs far more than a handshake on loopback, and
// every request would otherwise pay it again.

#include <curl/curl.h>

#include <string>

struct x509_store_st;

namespace qv::net {

// The store holding every certificate of `pem`; it lives as long as the process. A text with no
// certificate in it gives an empty store, which trusts nothing.
x509_store_st* shared_root_store(const std::string& pem);

// Makes the TLS context of a connection trust exactly `store` (a libcurl CURLOPT_SSL_CTX_FUNCTION
// with the store as its data).
CURLcode trust_only_store(CURL* curl, void* ssl_context, void* store);

}  // namespace qv::net
