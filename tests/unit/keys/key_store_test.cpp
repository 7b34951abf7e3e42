/*
 * Exercises KeyStore against an in-memory credential store that can be read directly, counts
 * writes and fails on demand. Tests act through the key store and then look at the memory behind
 * it, which shows what was really stored, kept or removed. They fix the line between "no key" and
 * a store failure, the length limit, and the refusal of secrets that are not UTF-8. The last test
 * swaps the process-wide store for scoped ones and checks that each swap is undone.
 */
#include "keys/key_store.h"

#include <gtest/gtest.h>

#include "support/memory_credential_store.h"
#include "support/same_secret.h"

namespace qv {
namespace {

using platform::CredentialError;
using platform::CredentialFailure;
using testing::MemoryCredentialStore;
using testing::same_secret;
using Operation = MemoryCredentialStore::Operation;

// Opens every keystore message; the tests append the expected cause to it.
constexpr std::string_view kKeystoreText =
    "Falha ao acessar o Gerenciador de Credenciais do Windows: ";

// times counts pieces, not bytes: repeat("€", 1280) is 3840 bytes long but 1280 UTF-16 units.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class KeyStoreTest : public ::testing::Test {
 protected:
  // Must stay declared before keys: members are initialised in this order, and keys works on this
  // very object. GoogleTest builds a new fixture for each test, so no stored key carries over.
  MemoryCredentialStore memory;
  KeyStore keys{memory, KeyStore::brand_entry()};
};

TEST_F(KeyStoreTest, TheEntryIsTheBrandsApiKey) {
  const auto entry = KeyStore::brand_entry();
  EXPECT_EQ(entry.service, "Quorvane Setup");
  EXPECT_EQ(entry.account, "api-key");
  // The target name is the account, a dot and then the service.
  EXPECT_EQ(entry.target_name(), "api-key.Quorvane Setup");
}

TEST_F(KeyStoreTest, SaveLoadReplaceAndClear) {
  auto none = keys.load_key();
  ASSERT_TRUE(none.has_value()) << none.error().message();
  // load_key has two layers: the outer one says whether the store could be read, the inner one
  // whether it held a key. An empty store is a successful read without a key.
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(keys.save_key("sk-test-first1"));
  EXPECT_TRUE(same_secret(memory.stored(keys.entry()), "sk-test-first1"));
  auto loaded = keys.load_key();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_TRUE(same_secret(*loaded, "sk-test-first1"));

  ASSERT_TRUE(keys.save_key("sk-test-second2"));
  // require_key has a single layer, because a missing key is already an error there.
  auto required = keys.require_key();
  ASSERT_TRUE(required.has_value()) << required.error().message();
  EXPECT_TRUE(same_secret(*required, "sk-test-second2"));

  ASSERT_TRUE(keys.clear_key());
  EXPECT_FALSE(memory.stored(keys.entry()).has_value());
  auto after = keys.load_key();
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_FALSE(after->has_value());

  // Clearing when nothing is stored is still success.
  EXPECT_TRUE(keys.clear_key());
}

TEST_F(KeyStoreTest, RequireWithoutAStoredKeyIsNoKey) {
  auto key = keys.require_key();
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind(), ErrorKind::no_key);
  EXPECT_EQ(key.error().message(), "Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave");
}

TEST_F(KeyStoreTest, KeysLongerThan1280Utf16UnitsAreRefusedBeforeAnyWrite) {
  // The limit of 2560 in this text counts the bytes of the UTF-16 form, which is 1280 units of two
  // bytes each.
  const std::string too_long =
      "Falha ao acessar o Gerenciador de Credenciais do Windows: Attribute 'password encoded as "
      "UTF-16' is longer than platform limit of 2560 chars";
  struct Case {
    const char* name;
    std::string key;
    bool fits;
  };
  // The limit depends on UTF-16 units and not on bytes or characters. 640 emoji take 640 * 2 =
  // 1280 units and fit; 1279 letters and one emoji take 1279 + 2 = 1281 and do not, although they
  // are just 1280 characters.
  const std::vector<Case> cases = {
      {"1280 ascii", repeat("a", 1280), true},
      {"1281 ascii", repeat("a", 1281), false},
      {"1280 three-byte characters (3840 bytes)", repeat("€", 1280), true},
      {"1281 two-byte characters", repeat("ç", 1281), false},
      {"640 astral characters count two units each", repeat("😀", 640), true},
      {"640 astral characters and one more unit", repeat("😀", 640) + "a", false},
      {"1279 units and one astral character", repeat("a", 1279) + "😀", false},
      {"1278 units and one astral character", repeat("a", 1278) + "😀", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts a known key back for each row, so that a refused save can be shown to have left it in
    // place.
    memory.put(keys.entry(), "sk-test-earlier");
    // Read after put, so the later comparison covers save_key alone.
    const int writes_before = memory.writes();
    auto saved = keys.save_key(c.key);
    if (c.fits) {
      ASSERT_TRUE(saved.has_value()) << saved.error().message();
      EXPECT_TRUE(same_secret(memory.stored(keys.entry()), c.key));
    } else {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error().kind(), ErrorKind::keystore);
      EXPECT_EQ(saved.error().message(), too_long);
      // An unchanged count shows that the refusal came before the store was called, not that a
      // write was tried and undone.
      EXPECT_EQ(memory.writes(), writes_before);
      EXPECT_TRUE(same_secret(memory.stored(keys.entry()), "sk-test-earlier"));
    }
  }
}

TEST_F(KeyStoreTest, StoreFailuresAreKeystoreErrorsWithTheStoresDescription) {
  // Plain texts keep the table trivially destructible: GCC 12 at -O3 otherwise takes the array's
  // clean-up path for a read of unset strings.
  struct Case {
    const char* name;
    CredentialFailure failure;
    const char* description;
    const char* detail;
  };
  // The failure kind picks the opening words, and the store's description follows them. not_text
  // has a fixed text instead, so its description must not appear.
  const Case cases[] = {
      {"unreachable", CredentialFailure::unreachable,
       "Could not connect: No such file or directory",
       "Couldn't access platform secure storage: Could not connect: No such file or directory"},
      {"windows logon session", CredentialFailure::unreachable,
       "Windows ERROR_NO_SUCH_LOGON_SESSION",
       "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
      {"other", CredentialFailure::other, "Cannot create an item in a locked collection",
       "Platform secure storage failure: Cannot create an item in a locked collection"},
      {"windows error code", CredentialFailure::other, "Windows error code 1783",
       "Platform secure storage failure: Windows error code 1783"},
      {"not text", CredentialFailure::not_text, "ignored", "Data is not UTF-8 encoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = std::string(kKeystoreText) + c.detail;
    memory.put(keys.entry(), "sk-test-kept01");
    // Load, save and clear each depend on a different operation, so all three are made to fail.
    for (auto op : {Operation::read, Operation::write, Operation::remove}) {
      memory.fail(op, CredentialError{c.failure, c.description});
    }

    auto loaded = keys.load_key();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind(), ErrorKind::keystore);
    EXPECT_EQ(loaded.error().message(), expected);

    // A store failure is never mistaken for "no key".
    auto required = keys.require_key();
    ASSERT_FALSE(required.has_value());
    // Were this no_key, a caller could ask for a new key although one is still stored.
    EXPECT_EQ(required.error().kind(), ErrorKind::keystore);
    EXPECT_EQ(required.error().message(), expected);

    auto saved = keys.save_key("sk-test-new002");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), expected);
    // Messages can end up on screen, so a failed save must not quote the key it was given.
    EXPECT_EQ(saved.error().message().find("sk-test-new002"), std::string::npos);

    auto cleared = keys.clear_key();
    ASSERT_FALSE(cleared.has_value());
    EXPECT_EQ(cleared.error().message(), expected);

    for (auto op : {Operation::read, Operation::write, Operation::remove}) {
      // nullopt lifts the failure, so the next row starts with a working store and the read below
      // can succeed.
      memory.fail(op, std::nullopt);
    }
    EXPECT_TRUE(same_secret(memory.stored(keys.entry()), "sk-test-kept01"));
  }
}

TEST_F(KeyStoreTest, ASecretThatIsNotTextIsAFailureNotAKey) {
  const std::string expected = std::string(kKeystoreText) + "Data is not UTF-8 encoded";
  // A byte that never occurs in UTF-8, an encoded surrogate and an overlong slash: three ways for
  // stored bytes not to be text.
  for (std::string secret :
       {std::string("sk-\xff\xfe"), std::string("sk-\xed\xa0\x80"), std::string("sk-\xc0\xaf")}) {
    memory.put(keys.entry(), secret);
    auto loaded = keys.load_key();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message(), expected);
    auto required = keys.require_key();
    ASSERT_FALSE(required.has_value());
    EXPECT_EQ(required.error().message(), expected);
  }
  // Nor is such text ever written.
  memory.put(keys.entry(), "sk-test-kept01");
  // The save fails with the same message as a load, and the earlier key survives.
  auto saved = keys.save_key("sk-\xff");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), expected);
  EXPECT_TRUE(same_secret(memory.stored(keys.entry()), "sk-test-kept01"));
}

TEST(SystemKeyStore, AScopedStoreTakesItsPlaceUntilItEnds) {
  // Kept as an address, so the end of the test can check that the very same object is back.
  KeyStore* real = &system_key_store();
  MemoryCredentialStore outer_memory;
  {
    ScopedKeyStore outer(outer_memory);
    EXPECT_EQ(&system_key_store(), &outer.key_store());
    ASSERT_TRUE(system_key_store().save_key("sk-test-outer1"));
    // Declared outside the inner block so that its content can still be read after the inner scope
    // has ended.
    MemoryCredentialStore inner_memory;
    {
      ScopedKeyStore inner(inner_memory);
      ASSERT_TRUE(system_key_store().save_key("sk-test-inner1"));
    }
    // Ending the inner scope brings back the outer store, not the real one, so scopes nest and
    // have to end in reverse order.
    EXPECT_EQ(&system_key_store(), &outer.key_store());
    // Each save reached the store that was in force at the time, and neither touched the other.
    EXPECT_TRUE(same_secret(outer_memory.stored(KeyStore::brand_entry()), "sk-test-outer1"));
    EXPECT_TRUE(same_secret(inner_memory.stored(KeyStore::brand_entry()), "sk-test-inner1"));
  }
  EXPECT_EQ(&system_key_store(), real);
}

}  // namespace
}  // namespace qv
