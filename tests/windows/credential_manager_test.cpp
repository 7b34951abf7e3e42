// The key store over the real Credential Manager: the entry's attributes, the secret's encoding
// and the failures the store reports.
#include <windows.h>
// After windows.h, which declares the types it uses.
#include <wincred.h>

#include <gtest/gtest.h>

#include "keys/key_store.h"
#include "platform/windows/wide_text.h"

namespace qv {
namespace {

// An entry of its own, so a developer's real key is never touched.
const platform::CredentialEntry kEntry{"Quorvane Setup Tests", "api-key"};

class CredentialManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store_.clear_key()); }
  void TearDown() override { (void)store_.clear_key(); }

  KeyStore store_{platform::system_credential_store(), kEntry};
};

TEST_F(CredentialManagerTest, StoresReadsReplacesAndClears) {
  auto empty = store_.load_key();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->has_value());

  ASSERT_TRUE(store_.save_key("sk-first"));
  EXPECT_EQ(store_.load_key().value(), std::optional<std::string>("sk-first"));
  // Non-ASCII text, including a character outside the basic plane, survives the UTF-16 trip.
  const std::string replaced = "sk-ção-\xF0\x9F\x94\x91-end";
  ASSERT_TRUE(store_.save_key(replaced));
  EXPECT_EQ(store_.require_key().value(), replaced);

  ASSERT_TRUE(store_.clear_key());
  EXPECT_FALSE(store_.load_key().value().has_value());
  // Clearing again, with no entry left, is still success.
  EXPECT_TRUE(store_.clear_key());
  EXPECT_EQ(store_.require_key().error().kind(), ErrorKind::no_key);
}

TEST_F(CredentialManagerTest, WritesTheEntryWithItsFixedAttributes) {
  ASSERT_TRUE(store_.save_key("sk-abc"));
  PCREDENTIALW record = nullptr;
  ASSERT_TRUE(::CredReadW(L"api-key.Quorvane Setup Tests", CRED_TYPE_GENERIC, 0, &record));
  EXPECT_EQ(record->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(record->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  ASSERT_NE(record->UserName, nullptr);
  EXPECT_EQ(std::wstring(record->UserName), L"api-key");
  // UTF-16LE code units, no terminating zero.
  const std::string blob(reinterpret_cast<const char*>(record->CredentialBlob),
                         record->CredentialBlobSize);
  ::CredFree(record);
  EXPECT_EQ(blob, std::string("s\0k\0-\0a\0b\0c\0", 12));
}

TEST_F(CredentialManagerTest, RefusesKeysOverTheLimitBeforeWriting) {
  ASSERT_TRUE(store_.save_key("sk-kept"));
  const std::string longest(1280, 'k');
  ASSERT_TRUE(store_.save_key(longest));
  EXPECT_EQ(store_.load_key().value(), std::optional<std::string>(longest));

  auto refused = store_.save_key(std::string(1281, 'k'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::keystore);
  EXPECT_EQ(refused.error().detail(),
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(store_.load_key().value(), std::optional<std::string>(longest));
}

TEST_F(CredentialManagerTest, ASecretThatIsNotUtf16TextIsAFailureNotAKey) {
  // Another program wrote an odd number of bytes under our entry's name.
  std::wstring target = L"api-key.Quorvane Setup Tests";
  std::wstring user = L"api-key";
  BYTE odd[] = {'s', 0, 'k'};
  CREDENTIALW record{};
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = target.data();
  record.UserName = user.data();
  record.Persist = CRED_PERSIST_LOCAL_MACHINE;
  record.CredentialBlobSize = sizeof odd;
  record.CredentialBlob = odd;
  ASSERT_TRUE(::CredWriteW(&record, 0));

  auto loaded = store_.load_key();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::keystore);
  EXPECT_EQ(loaded.error().detail(), "Data is not UTF-8 encoded");
}

}  // namespace
}  // namespace qv
