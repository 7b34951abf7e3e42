// The Secret Service (GNOME Keyring, KWallet...) through libsecret. An entry is an item of the
// default collection with the attributes "service" and "account", labelled "<account>.<service>";
// its secret is the text's UTF-8 bytes with the content type "text/plain".

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

#include "platform/credential_store.h"

namespace qv::platform {
namespace {

const SecretSchema* entry_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.freedesktop.Secret.Generic";
    // Items written by other tools under the same service and account are the same entry.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;

// The table borrows the entry's strings; it must not outlive `entry`.
Attributes attributes_of(const CredentialEntry& entry) {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"),
                      const_cast<char*>(entry.account.c_str()));
  return table;
}

// Failures to reach a Secret Service at all: no session bus, a bus that cannot be connected to, or
// nobody owning the service name on it.
bool means_unreachable(const GError& error) {
  if (error.domain == G_IO_ERROR) return true;
  if (error.domain != G_DBUS_ERROR) return false;
  switch (error.code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_BAD_ADDRESS:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

CredentialError to_credential_error(Error error) {
  if (!error) return {CredentialFailure::other, "unknown error"};
  const CredentialFailure kind =
      means_unreachable(*error) ? CredentialFailure::unreachable : CredentialFailure::other;
  // Remote errors carry a "GDBus.Error:<name>: " prefix that says nothing to a user.
  g_dbus_error_strip_remote_error(error.get());
  return {kind, error->message ? error->message : "unknown error"};
}

// The Secret Service library is not safe to use from several threads at once: clearing an entry
// that another thread clears at the same moment makes it answer one of its own tasks twice (a
// GLib-GIO-CRITICAL, and a failure for a clear that found nothing left). Calls take turns.
std::mutex& library_turns() {
  static std::mutex turns;
  return turns;
}

class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, CredentialError> read(
      const CredentialEntry& entry) override {
    const Attributes attributes = attributes_of(entry);
    const std::scoped_lock turn(library_turns());
    GError* raw_error = nullptr;
    const Value value(
        secret_password_lookupv_binary_sync(entry_schema(), attributes.get(), nullptr, &raw_error));
    if (raw_error) return std::unexpected(to_credential_error(Error(raw_error)));
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
  }

  std::expected<void, CredentialError> write(const CredentialEntry& entry,
                                             std::string_view secret) override {
    const Attributes attributes = attributes_of(entry);
    const std::string label = entry.target_name();
    // Binary form so the text is stored byte for byte, whatever it contains.
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::scoped_lock turn(library_turns());
    GError* raw_error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(
        entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
        nullptr, &raw_error);
    if (!stored) return std::unexpected(to_credential_error(Error(raw_error)));
    return {};
  }

  std::expected<void, CredentialError> remove(const CredentialEntry& entry) override {
    const Attributes attributes = attributes_of(entry);
    const std::scoped_lock turn(library_turns());
    GError* raw_error = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clearv_sync(entry_schema(), attributes.get(), nullptr, &raw_error);
    if (raw_error) return std::unexpected(to_credential_error(Error(raw_error)));
    return {};
  }
};

}  // namespace

CredentialStore& system_credential_store() {
  static SecretServiceStore store;
  return store;
}

}  // namespace qv::platform
