// The Windows Credential Manager: one generic credential per entry, named "<account>.<service>",
// its user name the account, its secret the text as UTF-16LE without a terminating zero.

#include <windows.h>
// After windows.h, which declares the types it uses.
#include <wincred.h>

#include "brand/app_version.h"
#include "platform/credential_store.h"
#include "platform/windows/credential_format.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows::credential_error;
using windows::kErrorNotFound;
using windows::to_wide;

class CredentialManagerStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, CredentialError> read(
      const CredentialEntry& entry) override {
    const std::wstring target = to_wide(entry.target_name());
    PCREDENTIALW record = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &record)) {
      const DWORD code = ::GetLastError();
      if (code == kErrorNotFound) return std::optional<std::string>();
      return std::unexpected(credential_error(code));
    }
    const std::string blob(reinterpret_cast<const char*>(record->CredentialBlob),
                           record->CredentialBlobSize);
    ::CredFree(record);
    auto text = windows::from_utf16le(blob);
    if (!text) return std::unexpected(CredentialError{CredentialFailure::not_text, {}});
    return std::optional<std::string>(std::move(*text));
  }

  std::expected<void, CredentialError> write(const CredentialEntry& entry,
                                             std::string_view secret) override {
    std::wstring target = to_wide(entry.target_name());
    std::wstring user = to_wide(entry.account);
    std::wstring comment = to_wide(kAppName);
    std::string blob = windows::to_utf16le(secret);
    CREDENTIALW record{};
    record.Type = CRED_TYPE_GENERIC;
    record.TargetName = target.data();
    record.Comment = comment.data();
    record.UserName = user.data();
    record.Persist = CRED_PERSIST_ENTERPRISE;
    record.CredentialBlobSize = static_cast<DWORD>(blob.size());
    record.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    const BOOL written = ::CredWriteW(&record, 0);
    // The secret does not outlive the call in our memory.
    ::SecureZeroMemory(blob.data(), blob.size());
    if (!written) return std::unexpected(credential_error(::GetLastError()));
    return {};
  }

  std::expected<void, CredentialError> remove(const CredentialEntry& entry) override {
    const std::wstring target = to_wide(entry.target_name());
    if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
      const DWORD code = ::GetLastError();
      if (code == kErrorNotFound) return {};
      return std::unexpected(credential_error(code));
    }
    return {};
  }
};

}  // namespace

CredentialStore& system_credential_store() {
  static CredentialManagerStore store;
  return store;
}

}  // namespace qv::platform
