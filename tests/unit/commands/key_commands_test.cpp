/*
 * Checks the functions behind the key commands directly, without a bridge: reporting on, storing,
 * probing, adopting and clearing the one brand key. Each test builds a fixture whose key store
 * sits on an in-memory credential store and whose gateway replies from a script. Two kinds of
 * evidence are compared: the returned report or error, and the side effects, meaning what is now
 * stored, which requests reached the gateway and what progress was sent. Many checks are about
 * something that did not happen, so each case starts with a fresh fixture.
 */
#include "commands/key_commands.h"

#include <gtest/gtest.h>

#include "support/memory_credential_store.h"
#include "support/recording_sink.h"
#include "support/same_secret.h"
#include "unit/commands/fakes.h"

namespace qv {
namespace {

using qv::testing::MemoryCredentialStore;
using qv::testing::RecordingSink;
using qv::testing::same_secret;
using testing_support::FakeTarget;

// A gateway that answers from a script and remembers what it was asked.
struct ScriptedGateway {
  // Returned for every call until a test replaces it; a failure can be scripted as well as a
  // verdict.
  Result<ProbeResult> answer = ProbeResult{ProbeVerdict::accepted, 200};
  struct Call {
    ProbeMode mode;
    std::string key;
    bool fresh;
  };
  std::vector<Call> calls;

  // The returned function points back to this gateway, so the gateway must outlive it. It reads
  // the answer at call time and logs the call first, so a scripted failure still counts as a
  // request.
  KeyProber prober() {
    return [this](ProbeMode mode, const std::string& key, bool fresh) {
      calls.push_back({mode, key, fresh});
      return answer;
    };
  }
};

// The key store is built on the credentials, so they must be declared before it. The two helpers
// go straight to the credential store, past the checks in store_api_key, which lets a test plant a
// key that the normal path would refuse and see exactly what is stored.
struct Fixture {
  MemoryCredentialStore credentials;
  KeyStore keys{credentials, KeyStore::brand_entry()};
  ScriptedGateway gateway;
  RecordingSink sink;

  void store(const std::string& key) { credentials.put(KeyStore::brand_entry(), key); }
  std::optional<std::string> stored() const { return credentials.stored(KeyStore::brand_entry()); }
};

// A verdict of other, such as a 429, shows as offline just like an unreachable gateway; only
// http_status tells them apart, 429 against 0. The mask keeps the last four characters, so
// sk-abc-1234 becomes sk-****1234. A status check asks in claude mode and never requests a fresh
// answer.
TEST(KeyStatusOf, MapsEveryVerdictAndAsksNothingWithoutAKey) {
  struct Case {
    ProbeResult probe;
    const char* status;
  };
  const std::vector<Case> cases = {
      {{ProbeVerdict::accepted, 200}, "ok"},
      {{ProbeVerdict::trial_ended, 200}, "trial_ended"},
      {{ProbeVerdict::rejected, 403}, "rejected"},
      {{ProbeVerdict::unreachable, 0}, "offline"},
      {{ProbeVerdict::other, 429}, "offline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Fixture f;
    f.gateway.answer = c.probe;
    auto report = key_status_of(std::string("sk-abc-1234"), f.gateway.prober());
    ASSERT_TRUE(report.has_value());
    Json expected;
    expected["status"] = c.status;
    expected["key_masked"] = "sk-****1234";
    expected["http_status"] = c.probe.status;
    EXPECT_EQ(to_wire(report->to_json()), to_wire(expected));
    ASSERT_EQ(f.gateway.calls.size(), 1u);
    EXPECT_EQ(f.gateway.calls[0].mode, ProbeMode::claude);
    EXPECT_FALSE(f.gateway.calls[0].fresh);
  }

  // With no key stored the answer is still a success, with status none and null members rather
  // than missing ones, and the gateway is not called.
  Fixture f;
  auto none = key_status(f.keys, f.gateway.prober());
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(to_wire(none->to_json()), R"({"status":"none","key_masked":null,"http_status":null})");
  EXPECT_TRUE(f.gateway.calls.empty());
}

TEST(KeyStatusOf, AProbeThatCannotBePreparedIsTheFailure) {
  Fixture f;
  // A key has to be stored here, or key_status would answer none without ever reaching the failing
  // prober.
  f.store("sk-stored-1111");
  f.gateway.answer = fail(ErrorKind::probe, "no TLS");
  auto report = key_status(f.keys, f.gateway.prober());
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().kind(), ErrorKind::probe);
}

// A stored key with a control character (from an older version, or written by hand) is refused
// as such, and no request is made with it: "no connection" would be the wrong answer.
TEST(KeyStatusOf, AStoredKeyWithAControlCharacterIsInvalidNotOffline) {
  Fixture f;
  f.store("sk-abc\r\nX-Injected: yes");
  auto status = key_status(f.keys, f.gateway.prober());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), ErrorKind::invalid_key);
  auto probed = probe_key(TargetId::claude_cli, true, f.keys, f.gateway.prober());
  ASSERT_FALSE(probed.has_value());
  EXPECT_EQ(probed.error().kind(), ErrorKind::invalid_key);
  // The tab sits inside the key, where trimming cannot remove it, so the key is refused instead of
  // being repaired.
  auto stored = store_api_key(f.keys, "sk-abc\tdef");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().kind(), ErrorKind::invalid_key);
  EXPECT_TRUE(same_secret(f.stored(), "sk-abc\r\nX-Injected: yes")) << "nothing stored";
  EXPECT_TRUE(f.gateway.calls.empty());
}

TEST(StoreApiKey, StoresTheTrimmedKeyOrNothing) {
  Fixture f;
  // Spaces and the line break at the ends are trimmed before the check for control characters, so
  // this pasted key is accepted while one with a tab in the middle is not.
  auto masked = store_api_key(f.keys, "  sk-pasted-4321 \n");
  ASSERT_TRUE(masked.has_value());
  EXPECT_EQ(*masked, "sk-****4321");
  EXPECT_TRUE(same_secret(f.stored(), "sk-pasted-4321"));

  auto placeholder = store_api_key(f.keys, "<SUA_CHAVE>");
  ASSERT_FALSE(placeholder.has_value());
  EXPECT_EQ(placeholder.error().kind(), ErrorKind::invalid_key);
  EXPECT_TRUE(same_secret(f.stored(), "sk-pasted-4321")) << "the earlier key stays";

  // Only whitespace trims down to an empty key, which is refused before any request is made.
  auto blank = probe_candidate_key(" \t\n", f.gateway.prober());
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message(), "A chave está vazia");
  EXPECT_TRUE(f.gateway.calls.empty());
}

TEST(StoredAndClear, ShowOnlyTheMaskedKeyAndClearingNothingSucceeds) {
  Fixture f;
  EXPECT_EQ(stored_api_key(f.keys).value(), std::nullopt);
  // Clearing is repeatable: with nothing stored it reports success, not a missing key.
  EXPECT_TRUE(f.keys.clear_key().has_value());
  f.store("sk-stored-8765");
  EXPECT_EQ(stored_api_key(f.keys).value(), std::optional<std::string>("sk-****8765"));
}

// The checks run in an order the cases pin down: a key already stored refuses adoption even if it
// equals the tool's, then a tool without a key gives no_key, and only an accepted verdict leads to
// storing. An unreachable gateway counts as not working, so an unverified key is not kept.
TEST(AdoptDiskKey, TakesOverOnlyAWorkingKeyWhenNoneIsStored) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> tool_key;
    ProbeVerdict verdict;
    std::optional<ErrorKind> error;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"adopted as the tool holds it", std::nullopt, " sk-tool-2468", ProbeVerdict::accepted,
       std::nullopt, ""},
      {"a stored key, even the same one", "sk-tool-2468", "sk-tool-2468", ProbeVerdict::accepted,
       ErrorKind::invalid_key, "Já existe uma chave guardada neste computador"},
      {"the tool holds no key", std::nullopt, std::nullopt, ProbeVerdict::accepted,
       ErrorKind::no_key, "Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave"},
      {"the tool's key does not work", std::nullopt, "sk-tool-2468", ProbeVerdict::rejected,
       ErrorKind::invalid_key,
       "A chave encontrada nas ferramentas não está ativa, então não foi guardada"},
      {"the gateway is unreachable", std::nullopt, "sk-tool-2468", ProbeVerdict::unreachable,
       ErrorKind::invalid_key,
       "A chave encontrada nas ferramentas não está ativa, então não foi guardada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.stored) f.store(*c.stored);
    FakeTarget target(TargetId::claude_app);
    target.keys = KeyState{c.tool_key, std::nullopt};
    // The HTTP status is 200 in every case, even the rejected one, so the verdict alone must
    // decide.
    f.gateway.answer = ProbeResult{c.verdict, 200};
    auto adopted = adopt_disk_key(target, f.keys, f.gateway.prober());
    if (!c.error) {
      ASSERT_TRUE(adopted.has_value()) << adopted.error().message();
      EXPECT_EQ(*adopted, "sk-****2468");
      // The key in the adopted case begins with a space and must be stored with it, unlike a
      // pasted key, which is trimmed.
      EXPECT_TRUE(same_secret(f.stored(), *c.tool_key)) << "never trimmed";
    } else {
      ASSERT_FALSE(adopted.has_value());
      EXPECT_EQ(adopted.error().kind(), *c.error);
      EXPECT_EQ(adopted.error().message(), c.message);
      EXPECT_TRUE(same_secret(f.stored(), c.stored)) << "nothing stored";
    }
  }
}

// Unlike key_status, a probe returns the gateway's verdict as it is: other with 500 stays other
// and does not become offline. Without a stored key it fails with no_key, where key_status would
// succeed with none.
TEST(ProbeKey, RequiresTheStoredKeyAndPassesFreshThroughUnmapped) {
  Fixture f;
  auto missing = probe_key(TargetId::claude_cli, true, f.keys, f.gateway.prober());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::no_key);
  EXPECT_TRUE(f.gateway.calls.empty());

  f.store("sk-stored-1357");
  f.gateway.answer = ProbeResult{ProbeVerdict::other, 500};
  auto probed = probe_key(TargetId::claude_app, true, f.keys, f.gateway.prober());
  ASSERT_TRUE(probed.has_value());
  EXPECT_EQ(probed->verdict, ProbeVerdict::other);
  EXPECT_EQ(probed->status, 500);
  ASSERT_EQ(f.gateway.calls.size(), 1u);
  EXPECT_TRUE(f.gateway.calls[0].fresh);
  EXPECT_EQ(f.gateway.calls[0].mode, ProbeMode::claude);

  // The result is dropped because only the logged mode matters: codex_cli is probed in codex mode,
  // while claude_app above used claude mode.
  probe_key(TargetId::codex_cli, false, f.keys, f.gateway.prober());
  EXPECT_EQ(f.gateway.calls.back().mode, ProbeMode::codex);
}

// The key is removed first and the tools are cleaned afterwards. A failure in the key store ends
// the whole sign-out, while a failure in one tool is put in that tool's entry and the rest go on.
TEST(SignOut, ClearsTheKeyThenCleansEveryOfferedToolInOrder) {
  // Builds a registry of two tools, each with its own scripted unconfigure result, either a report
  // or a failure.
  auto registry_with = [](Result<ConfigureReport> cli, Result<ConfigureReport> app) {
    TargetRegistry registry;
    auto cli_target = std::make_unique<FakeTarget>(TargetId::claude_cli);
    cli_target->unconfigure_result = std::move(cli);
    auto app_target = std::make_unique<FakeTarget>(TargetId::claude_app);
    app_target->unconfigure_result = std::move(app);
    registry.add(std::move(cli_target));
    registry.add(std::move(app_target));
    return registry;
  };
  const BrandProfile& brand = BrandProfile::compiled_in();

  {
    SCOPED_TRACE("without removal the tools are not touched");
    Fixture f;
    f.store("sk-stored-1111");
    auto registry = registry_with(ConfigureReport{}, ConfigureReport{});
    auto report = sign_out(false, f.keys, registry, brand, f.sink);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(to_wire(report->to_json()), R"({"key_removed":true,"targets":[]})");
    EXPECT_FALSE(f.stored().has_value());
    EXPECT_TRUE(f.sink.events.empty());
  }
  {
    SCOPED_TRACE("one failing tool does not stop the other");
    Fixture f;
    // No key is stored in this block, so key_removed is false, yet the tools are still cleaned:
    // removal does not depend on there having been a key.
    auto registry = registry_with(fail(ErrorKind::invalid_existing, "settings.json"),
                                  ConfigureReport{true, {"f"}, {"b"}, {}, true});
    auto report = sign_out(true, f.keys, registry, brand, f.sink);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(
        to_wire(report->to_json()),
        R"({"key_removed":false,"targets":[{"target":"claude_cli","report":null,"error":{"kind":"invalid_existing","message":"O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente de novo: settings.json",)"
        R"("code":"native.error.invalid_existing.detail","params":{"detail":"settings.json"}}},{"target":"claude_app","report":{"changed":true,"files":["f"],"backups":["b"],"warnings":[],"warning_details":[],"restart_required":true},"error":null}]})");
    // The failing tool sends only its starting event and the other sends a start and an end, which
    // makes three.
    EXPECT_EQ(f.sink.events.size(), 3u) << "unconfiguring twice, unconfigured once";
  }
  {
    SCOPED_TRACE("where a tool still holds the key signed out, its report says so");
    Fixture f;
    f.store("sk-stored-1111");
    TargetRegistry registry;
    auto app = std::make_unique<FakeTarget>(TargetId::claude_app);
    const NativeText kept(TextCode::warning_entry_renamed_keeps_key,
                          {{"name", Json("Quorvane (meu)")}, {"file", Json("/l/id.json")}});
    app->key_kept = {kept};
    // Taken before the pointer is moved into the registry. The move hands over ownership but
    // leaves the object in place, so the reference stays valid while the registry lives.
    FakeTarget& app_target = *app;
    registry.add(std::move(app));
    auto report = sign_out(true, f.keys, registry, brand, f.sink);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->targets.size(), 1u);
    ASSERT_TRUE(report->targets[0].report.has_value());
    EXPECT_EQ(report->targets[0].report->warning_details, std::vector<NativeText>{kept});
    // The tool is asked about the key that was just signed out, so sign_out has to read it before
    // clearing the store.
    EXPECT_TRUE(same_secret(app_target.asked_about_key, "sk-stored-1111"));
  }
  {
    SCOPED_TRACE("a key store failure stops before any tool is touched");
    Fixture f;
    f.store("sk-stored-1111");
    f.credentials.fail(MemoryCredentialStore::Operation::remove,
                       platform::CredentialError{platform::CredentialFailure::other, "locked"});
    auto registry = registry_with(ConfigureReport{}, ConfigureReport{});
    auto report = sign_out(true, f.keys, registry, brand, f.sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().kind(), ErrorKind::keystore);
    // Each tool's clean-up begins with a progress event, so an empty sink shows that none was
    // started.
    EXPECT_TRUE(f.sink.events.empty());
  }
}

}  // namespace
}  // namespace qv
