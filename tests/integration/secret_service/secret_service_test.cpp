// The key store over the real Secret Service. Run by secret_service.test.sh inside a private D-Bus
// session: the Reachable tests with a gnome-keyring of their own, the Unreachable tests with no
// Secret Service to talk to. Every key contains the marker "Zq9x" so the script can prove that no
// key reached the output.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "keys/key_store.h"
#include "platform/credential_store.h"
#include "support/same_secret.h"

namespace qv {
namespace {

using testing::same_secret;

KeyStore system_keys() {
  return KeyStore(platform::system_credential_store(), KeyStore::brand_entry());
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

template <typename T>
Status status_of(const Result<T>& result) {
  if (result) return {};
  return std::unexpected(result.error());
}

void expect_stored(const KeyStore& keys, std::optional<std::string_view> expected) {
  auto loaded = keys.load_key();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_TRUE(same_secret(*loaded, expected));
}

class ReachableSecretService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(keys.clear_key()); }
  void TearDown() override { EXPECT_TRUE(keys.clear_key()); }
  KeyStore keys = system_keys();
};

TEST_F(ReachableSecretService, StoreReadBackReplaceAndClear) {
  expect_stored(keys, std::nullopt);
  auto none = keys.require_key();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind(), ErrorKind::no_key);

  ASSERT_TRUE(keys.save_key("sk-test-Zq9x-first"));
  expect_stored(keys, "sk-test-Zq9x-first");

  ASSERT_TRUE(keys.save_key("sk-test-Zq9x-second"));
  auto required = keys.require_key();
  ASSERT_TRUE(required.has_value()) << required.error().message();
  EXPECT_TRUE(same_secret(*required, "sk-test-Zq9x-second"));

  ASSERT_TRUE(keys.clear_key());
  expect_stored(keys, std::nullopt);
  auto cleared_again = keys.clear_key();
  EXPECT_TRUE(cleared_again.has_value()) << cleared_again.error().message();
}

TEST_F(ReachableSecretService, KeysTravelByteForByteUpToTheLimit) {
  const std::vector<std::string> keys_to_store = {
      "sk-test-Zq9x-ção-€-😀",
      "sk-test-Zq9x" + repeat("😀", 634),  // 12 + 1268 = 1280 UTF-16 units
      std::string("sk-test-Zq9x-\0-nul", 18),
  };
  for (const auto& key : keys_to_store) {
    ASSERT_TRUE(keys.save_key(key));
    expect_stored(keys, key);
  }
}

TEST_F(ReachableSecretService, ATooLongKeyLeavesTheStoredKeyAlone) {
  ASSERT_TRUE(keys.save_key("sk-test-Zq9x-kept"));
  auto saved = keys.save_key("sk-test-Zq9x" + repeat("😀", 634) + "a");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), ErrorKind::keystore);
  EXPECT_EQ(saved.error().message(),
            "Falha ao acessar o Gerenciador de Credenciais do Windows: Attribute 'password encoded "
            "as UTF-16' is longer than platform limit of 2560 chars");
  expect_stored(keys, "sk-test-Zq9x-kept");
}

TEST_F(ReachableSecretService, ASecretThatIsNotTextIsReportedNotReturned) {
  ASSERT_TRUE(platform::system_credential_store().write(keys.entry(), "sk-test-Zq9x-\xff\xfe"));
  auto loaded = keys.load_key();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(),
            "Falha ao acessar o Gerenciador de Credenciais do Windows: Data is not UTF-8 encoded");
}

TEST_F(ReachableSecretService, ConcurrentSavesAndLoadsEndWithOneOfTheWrittenKeys) {
  const std::vector<std::string> written = {"sk-test-Zq9x-t0", "sk-test-Zq9x-t1", "sk-test-Zq9x-t2",
                                            "sk-test-Zq9x-t3"};
  std::vector<std::string> failures(written.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < written.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) {
          if (auto saved = keys.save_key(written[t]); !saved) {
            failures[t] = saved.error().message();
            return;
          }
          auto loaded = keys.load_key();
          if (!loaded) {
            failures[t] = loaded.error().message();
            return;
          }
          if (!loaded->has_value() ||
              std::find(written.begin(), written.end(), **loaded) == written.end()) {
            failures[t] = "read back a key that was never written";
            return;
          }
        }
      });
    }
  }
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  auto last = keys.require_key();
  ASSERT_TRUE(last.has_value()) << last.error().message();
  EXPECT_NE(std::find(written.begin(), written.end(), *last), written.end());
}

// Sign-outs at once, the first use of the Secret Service in the process: a stored entry cleared
// from several threads at once while others store and read it. The Secret Service library is not
// made for that, and once answered one of its tasks twice (a GLib-GIO-CRITICAL on standard error).
// The store takes its turns, so each call ends as it should and says nothing. The script runs it in
// a process of its own, so no earlier test has already set the library up.
TEST(FirstUseOfTheSecretService, ConcurrentClearsAndLoadsEndCleanlyAndQuietly) {
  const KeyStore keys = system_keys();
  ASSERT_TRUE(keys.save_key("sk-test-Zq9x-first"));
  std::vector<std::string> failures(8);
  ::testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 6; ++round) {
          const Status done = t % 4 == 3   ? keys.save_key("sk-test-Zq9x-again")
                              : t % 4 == 2 ? status_of(keys.load_key())
                                           : keys.clear_key();
          if (!done) {
            failures[t] = done.error().message();
            return;
          }
        }
      });
    }
  }
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(diagnostics, "");
  EXPECT_TRUE(keys.clear_key());
  expect_stored(keys, std::nullopt);
}

// Leaves a key for the script to find with secret-tool under the same service, account and label.
TEST(LeaveKeyForOtherTools, SavesTheKnownKey) {
  ASSERT_TRUE(system_keys().save_key("sk-test-Zq9x-shared"));
}

TEST(UnreachableSecretService, EveryOperationFailsAsUnreachable) {
  const std::string prefix =
      "Falha ao acessar o Gerenciador de Credenciais do Windows: Couldn't access platform secure "
      "storage: ";
  const KeyStore keys = system_keys();
  const std::vector<std::pair<const char*, Status>> outcomes = {
      {"load", status_of(keys.load_key())},
      {"require", status_of(keys.require_key())},
      {"save", keys.save_key("sk-test-Zq9x-lost")},
      {"clear", keys.clear_key()},
  };
  for (const auto& [name, outcome] : outcomes) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), ErrorKind::keystore);
    EXPECT_TRUE(outcome.error().message().starts_with(prefix)) << outcome.error().message();
    EXPECT_GT(outcome.error().message().size(), prefix.size()) << "no description of the cause";
  }
}

}  // namespace
}  // namespace qv
