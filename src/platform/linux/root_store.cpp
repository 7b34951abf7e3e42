#include "platform/linux/root_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <map>
#include <mutex>

namespace qv::net {
namespace {

X509_STORE* parse_store(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (input == nullptr) {
    X509_STORE_free(store);
    return nullptr;
  }
  while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, certificate);  // a duplicate is refused and changes nothing
    X509_free(certificate);
  }
  // The end of the text reads as an error; it must not reach a later, unrelated check.
  ERR_clear_error();
  BIO_free(input);
  return store;
}

}  // namespace

x509_store_st* shared_root_store(const std::string& pem) {
  static std::mutex lock;
  // Never freed: connections on other threads may hold a store until the process ends.
  static auto* stores = new std::map<std::string, X509_STORE*>();
  const std::scoped_lock whole(lock);
  auto found = stores->find(pem);
  if (found != stores->end()) return found->second;
  X509_STORE* store = parse_store(pem);
  if (store != nullptr) stores->emplace(pem, store);
  return store;
}

CURLcode trust_only_store(CURL*, void* ssl_context, void* store) {
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  // Replaces whatever store the context had; the context takes its own reference.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

}  // namespace qv::net
