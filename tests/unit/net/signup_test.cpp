#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "commands/signup_commands.h"
#include "keys/key_store.h"
#include "net/installer_identity.h"
#include "unit/net/fake_clock.h"
#include "unit/net/net_fixture.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using platform::RegistryType;
using platform::RegistryValue;
using qv::testing::ScriptedReply;

constexpr const char* kIdentity = "quorvane/" QV_TEST_PROJECT_VERSION " (ps1; windows 10.0.22631)";

// The version values of a Windows machine; `unreadable` makes every read fail.
class FakeRegistry final : public platform::Registry {
 public:
  std::map<std::string, RegistryValue, std::less<>> values;
  bool unreadable = false;

  static FakeRegistry windows_11() {
    FakeRegistry registry;
    registry.values["CurrentMajorVersionNumber"] = {.type = RegistryType::number32, .number = 10};
    registry.values["CurrentMinorVersionNumber"] = {.type = RegistryType::number32, .number = 0};
    registry.values["CurrentBuildNumber"] = {.type = RegistryType::text, .text = "22631"};
    return registry;
  }

  std::expected<bool, std::string> key_exists(platform::RegistryHive hive,
                                              std::string_view key) override {
    if (unreadable) return std::unexpected("the key cannot be opened");
    EXPECT_EQ(hive, platform::RegistryHive::local_machine);
    EXPECT_EQ(key, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    return true;
  }
  std::expected<std::optional<RegistryValue>, std::string> read(platform::RegistryHive hive,
                                                                std::string_view key,
                                                                std::string_view name) override {
    if (unreadable) return std::unexpected("the key cannot be opened");
    EXPECT_EQ(hive, platform::RegistryHive::local_machine);
    EXPECT_EQ(key, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::expected<void, std::string> write_text(platform::RegistryHive, std::string_view,
                                              std::string_view, std::string_view) override {
    return std::unexpected("read only");
  }
  std::expected<void, std::string> write_expandable_text(platform::RegistryHive, std::string_view,
                                                         std::string_view,
                                                         std::string_view) override {
    return std::unexpected("read only");
  }
  std::expected<bool, std::string> remove(platform::RegistryHive, std::string_view,
                                          std::string_view) override {
    return std::unexpected("read only");
  }
  void broadcast_environment_change() override {}
};

class MemoryCredentials final : public platform::CredentialStore {
 public:
  std::optional<std::string> secret;
  bool refuse_writes = false;

  std::expected<std::optional<std::string>, platform::CredentialError> read(
      const platform::CredentialEntry&) override {
    return secret;
  }
  std::expected<void, platform::CredentialError> write(const platform::CredentialEntry&,
                                                       std::string_view value) override {
    if (refuse_writes) {
      return std::unexpected(
          platform::CredentialError{platform::CredentialFailure::unreachable, "no store here"});
    }
    secret = std::string(value);
    return {};
  }
  std::expected<void, platform::CredentialError> remove(const platform::CredentialEntry&) override {
    secret.reset();
    return {};
  }
};

struct SignupService {
  std::unique_ptr<qv::testing::ScriptedServer> server = qv::testing::trusted_service();
  BrandProfile brand =
      qv::testing::brand_with("https://site", "https://engine", "https://gw",
                              " " + server->origin() + "/functions/v1/cli-signup// ");
  FakeRegistry registry = FakeRegistry::windows_11();
  MemoryCredentials credentials;
  KeyStore keys{credentials, KeyStore::brand_entry()};
  qv::testing::FakeClock clock;
  SignupServices services{registry, keys, clock, {}};

  std::string request(std::string_view name, std::string_view email) {
    auto result = request_signup_code(brand, name, email, services);
    return result ? to_wire(*result) : to_wire(result.error().to_json());
  }
  std::string verify(std::string_view request_id, std::string_view code) {
    auto result = verify_signup_code(brand, request_id, code, services);
    return result ? to_wire(*result) : to_wire(result.error().to_json());
  }
};

std::string error_json(const char* code, const char* server_code, int status, const char* retry,
                       const char* attempts, const char* message) {
  auto text = [](const char* value) {
    return value == nullptr ? std::string("null") : "\"" + std::string(value) + "\"";
  };
  return std::string(R"({"code":")") + code + R"(","server_code":)" + text(server_code) +
         R"(,"http_status":)" + std::to_string(status) + R"(,"retry_after":)" +
         (retry ? retry : "null") + R"(,"attempts_left":)" + (attempts ? attempts : "null") +
         R"(,"message":")" + message + R"("})";
}

TEST(InstallerIdentity, WindowsVersionLabelFromTheRegistry) {
  struct Case {
    const char* name;
    std::function<void(FakeRegistry&)> change;
    std::string label;
  };
  const std::string sixty = "12345678901234567890123456789012345678901234567890abcdefghij";
  const std::vector<Case> cases = {
      {"all values", [](FakeRegistry&) {}, "10.0.22631"},
      {"key cannot be opened", [](FakeRegistry& r) { r.unreadable = true; }, "10.0.0"},
      {"no build", [](FakeRegistry& r) { r.values.erase("CurrentBuildNumber"); }, "10.0."},
      {"no numbers",
       [](FakeRegistry& r) {
         r.values.erase("CurrentMajorVersionNumber");
         r.values.erase("CurrentMinorVersionNumber");
       },
       "10.0.22631"},
      {"numbers of the wrong type",
       [](FakeRegistry& r) {
         r.values["CurrentMajorVersionNumber"] = {.type = RegistryType::text, .text = "11"};
         r.values["CurrentMinorVersionNumber"] = {.type = RegistryType::number64, .number = 3};
       },
       "10.0.22631"},
      {"other numbers",
       [](FakeRegistry& r) {
         r.values["CurrentMajorVersionNumber"].number = 11;
         r.values["CurrentMinorVersionNumber"].number = 4294967295u;
       },
       "11.4294967295.22631"},
      {"build not text",
       [](FakeRegistry& r) {
         r.values["CurrentBuildNumber"] = {.type = RegistryType::number32, .number = 22631};
       },
       "10.0."},
      {"build with parentheses",
       [](FakeRegistry& r) { r.values["CurrentBuildNumber"].text = "22631 (beta)"; },
       "10.0.22631 beta"},
      {"build with non-ASCII letters and controls",
       [](FakeRegistry& r) { r.values["CurrentBuildNumber"].text = "2263ção1\r\n;_/-x"; },
       "10.0.2263o1-x"},
      {"raw label of 60 allowed characters",
       [&](FakeRegistry& r) { r.values["CurrentBuildNumber"].text = sixty.substr(5); },
       ("10.0." + sixty.substr(5)).substr(0, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry registry = FakeRegistry::windows_11();
    c.change(registry);
    const std::string label = windows_version_label(registry);
    EXPECT_EQ(label, c.label);
    EXPECT_LE(label.size(), 40u);
  }
  FakeRegistry registry = FakeRegistry::windows_11();
  EXPECT_EQ(installer_identity(BrandProfile::compiled_in(), registry), kIdentity);
  registry.unreadable = true;
  EXPECT_EQ(installer_identity(BrandProfile::compiled_in(), registry),
            "quorvane/" QV_TEST_PROJECT_VERSION " (ps1; windows 10.0.0)");
}

TEST(SignupClient, FormEncodingAsBrowsersWriteIt) {
  struct Case {
    FormFields fields;
    const char* body;
  };
  for (const Case& c : {
           Case{{{"a", "b"}, {"c", "d"}}, "a=b&c=d"},
           Case{{{"name", "João da Silva"}}, "name=Jo%C3%A3o+da+Silva"},
           Case{{{"email", "a+b@x.com"}}, "email=a%2Bb%40x.com"},
           Case{{{"k", "*-._~!'()"}}, "k=*-._%7E%21%27%28%29"},
           Case{{{"k", "&=%\r\n"}}, "k=%26%3D%25%0D%0A"},
           Case{{{"a b", ""}}, "a+b="},
           Case{{}, ""},
       }) {
    EXPECT_EQ(form_encode(c.fields), c.body);
  }
}

TEST(SignupClient, PostsTheFieldsWithTheInstallerIdentity) {
  SignupService service;
  service.server->reply({.status = 200, .body = R"({"ok":true})"});
  auto client = SignupClient::create(service.brand, service.registry);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->endpoint(), service.server->origin() + "/functions/v1/cli-signup");
  EXPECT_EQ(client->identity(), kIdentity);
  const SignupReply reply = client->post_form(
      "request", {{"email", "a+b@x.com"}, {"name", "João Silva"}, {"source", "quorvane"}}, 30s);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, Json::parse(R"({"ok":true})"));

  const auto seen = service.server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/functions/v1/cli-signup/request");
  EXPECT_EQ(seen[0].body, "email=a%2Bb%40x.com&name=Jo%C3%A3o+Silva&source=quorvane");
  std::vector<std::pair<std::string, std::string>> identity_headers;
  for (const auto& [name, value] : seen[0].headers) {
    if (name != "Host" && name != "Content-Length") identity_headers.emplace_back(name, value);
  }
  EXPECT_EQ(identity_headers, (std::vector<std::pair<std::string, std::string>>{
                                  {"User-Agent", kIdentity},
                                  {"X-Installer", kIdentity},
                                  {"Accept", "application/json"},
                                  {"Content-Type", "application/x-www-form-urlencoded"}}));
}

TEST(SignupClient, OnlyAJsonBodyIsAReply) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    int status;
    Json body;
    std::chrono::milliseconds wait = 30s;
  };
  const std::vector<Case> cases = {
      {"404 with JSON", {.status = 404, .body = R"({"error":"x"})"}, 404, {{"error", "x"}}},
      {"200 with a JSON array", {.body = "[1]"}, 200, Json::array({1})},
      {"502 with HTML",
       {.status = 502, .body = "<html>bad</html>", .content_type = "text/html"},
       0,
       nullptr},
      {"200 with an empty body", {.body = ""}, 0, nullptr},
      {"200 with truncated JSON", {.body = R"({"ok":tr)"}, 0, nullptr},
      {"connection dropped", {.drop = true}, 0, nullptr},
      {"reply later than wait + margin", {.delay_ms = 4000}, 0, nullptr, 1s},
      {"body slower than wait + margin",
       {.body = R"({"ok":true})", .trickle_ms = 300},
       0,
       nullptr,
       1s},
  };
  SignupService service;
  // Short limits through the same path: a margin of 1 s, and a wait of 1 s for the slow replies.
  SignupTiming timing;
  timing.transport_margin = 1s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.server->reset();
    service.server->reply(c.reply);
    auto client = SignupClient::create(service.brand, service.registry, timing);
    ASSERT_TRUE(client);
    const SignupReply reply = client->post_form("verify", {{"code", "123456"}}, c.wait);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
  // A certificate from an unknown authority: no reply at all.
  auto untrusted = qv::testing::untrusted_service();
  untrusted->reply({.body = "{}"}, 0);
  const BrandProfile brand =
      qv::testing::brand_with("", "", "", untrusted->origin() + "/functions/v1/cli-signup");
  auto client = SignupClient::create(brand, service.registry);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->post_form("request", {}, 30s).status, 0);
  EXPECT_TRUE(untrusted->requests().empty());
}

TEST(SignupRequest, AnswersATicketOrTheServersRefusal) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"code sent",
       {.body = R"({"ok":true,"request_id":"r-1","expires_in":300,"resend_after":30,)"
                R"("email_masked":"a***@x.com","extra":1})"},
       R"({"request_id":"r-1","expires_in":300,"resend_after":30,"email_masked":"a***@x.com"})"},
      {"code sent without the optional fields",
       {.body = R"({"ok":true,"request_id":"r-2"})"},
       R"({"request_id":"r-2","expires_in":600,"resend_after":60,"email_masked":null})"},
      {"numbers that are not whole seconds",
       {.body = R"({"ok":true,"request_id":"r-3","expires_in":-1,"resend_after":1.5,)"
                R"("email_masked":7})"},
       R"({"request_id":"r-3","expires_in":600,"resend_after":60,"email_masked":null})"},
      {"huge whole number kept",
       {.body = R"({"ok":true,"request_id":"r-4","expires_in":1000000000000,"resend_after":"5"})"},
       R"({"request_id":"r-4","expires_in":1000000000000,"resend_after":60,"email_masked":null})"},
      {"rate limited",
       {.status = 429, .body = R"({"ok":false,"error":"rate_limited","retry_after":300})"},
       error_json("rate_limited", "rate_limited", 429, "60", nullptr,
                  "Muitas tentativas. Tente novamente mais tarde")},
      {"retry_after 10^12 and attempts_left",
       {.status = 400,
        .body = R"({"error":"disposable_email","retry_after":1000000000000,"attempts_left":2})"},
       error_json("disposable_email", "disposable_email", 400, "60", "2",
                  "Não aceitamos e-mails temporários")},
      {"retry_after -1 and 1.5",
       {.status = 400, .body = R"({"error":"invalid_name","retry_after":-1,"attempts_left":1.5})"},
       error_json("invalid_name", "invalid_name", 400, nullptr, nullptr, "Nome inválido")},
      {"closed funnel",
       {.status = 403, .body = R"({"error":"cli_disabled"})"},
       error_json("cli_disabled", "cli_disabled", 403, nullptr, nullptr,
                  "O cadastro está temporariamente fechado")},
      {"unknown server code",
       {.status = 400, .body = R"({"error":"brand_new_rule"})"},
       error_json("unexpected", "brand_new_rule", 400, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro")},
      {"the app refused, named as this build names itself",
       {.status = 400, .body = R"({"error":"client_required"})"},
       error_json("client_required", "client_required", 400, nullptr, nullptr,
                  "O servidor recusou este aplicativo. Atualize o Quorvane Setup")},
      {"in progress outside the verification",
       {.status = 409, .body = R"({"error":"in_progress"})"},
       error_json("in_progress", "in_progress", 409, nullptr, nullptr,
                  "Confirmação em andamento. Tente de novo")},
      {"error that is not text",
       {.status = 400, .body = R"({"error":{"code":"x"}})"},
       error_json("unexpected", nullptr, 400, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro")},
      {"success without request_id",
       {.body = R"({"ok":true,"request_id":5})"},
       error_json("unexpected", nullptr, 200, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro")},
      {"JSON that is no object",
       {.body = R"(["ok"])"},
       error_json("unexpected", nullptr, 200, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro")},
      {"502 with HTML",
       {.status = 502, .body = "<html/>", .content_type = "text/html"},
       error_json("network", nullptr, 0, nullptr, nullptr,
                  "Sem resposta do servidor de cadastro. Verifique sua conexão")},
      {"connection dropped",
       {.drop = true},
       error_json("network", nullptr, 0, nullptr, nullptr,
                  "Sem resposta do servidor de cadastro. Verifique sua conexão")},
      {"huge body",
       {.body = std::string(net::kMaxReplyBodyBytes + 10, '1')},
       error_json("network", nullptr, 0, nullptr, nullptr,
                  "Sem resposta do servidor de cadastro. Verifique sua conexão")},
  };
  SignupService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.server->reset();
    service.server->reply(c.reply);
    EXPECT_EQ(service.request("Ana Lima", "ana+1@x.com"), c.answer);
    const auto seen = service.server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/functions/v1/cli-signup/request");
    EXPECT_EQ(seen[0].body, "email=ana%2B1%40x.com&name=Ana+Lima&source=quorvane");
  }
}

TEST(SignupVerify, CodeIsNormalisedOrRefusedWithoutSending) {
  struct Case {
    const char* typed;
    std::optional<std::string> code;
  };
  for (const Case& c :
       {Case{"123456", "123456"}, Case{" 123-456 ", "123456"}, Case{"1 2\t3-4-5\n6", "123456"},
        Case{"\u00a0123\u2003456\u3000", "123456"}, Case{"12345", std::nullopt},
        Case{"1234567", std::nullopt}, Case{"12345a", std::nullopt}, Case{"", std::nullopt},
        Case{"123_456", std::nullopt}, Case{"١٢٣٤٥٦", std::nullopt},
        Case{"１２３４５６", std::nullopt},
        Case{"123\xff"
             "45",
             std::nullopt}}) {
    EXPECT_EQ(normalise_signup_code(c.typed), c.code) << c.typed;
  }
  SignupService service;
  service.server->reply({.body = "{}"}, 0);
  EXPECT_EQ(service.verify("r-1", "12345"),
            error_json("code_invalid", nullptr, 0, nullptr, nullptr, "O código tem 6 dígitos"));
  EXPECT_TRUE(service.server->requests().empty());

  service.server->reset();
  service.server->reply({.body = R"({"ok":true,"message":"trial_already_used"})"});
  service.verify("req 1/é", " 123-456 ");
  const auto seen = service.server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/functions/v1/cli-signup/verify");
  EXPECT_EQ(seen[0].body, "code=123456&request_id=req+1%2F%C3%A9");
}

TEST(SignupVerify, SettledRepliesAndTheKey) {
  struct Case {
    const char* name;
    std::vector<ScriptedReply> replies;
    std::string answer;
    std::vector<net::Millis> sleeps;
    std::optional<std::string> stored;
  };
  const ScriptedReply in_progress_5{.status = 409,
                                    .body = R"({"error":"in_progress","retry_after":5})"};
  const ScriptedReply created{.body =
                                  R"({"ok":true,"message":"trial_created","key":"sk-new-key-7f3a",)"
                                  R"("expires_at":"2027-01-01T00:00:00Z","email_sent":true})"};
  const std::vector<Case> cases = {
      {"two confirmations in progress, then the account",
       {in_progress_5, in_progress_5, created},
       R"({"status":"account","key_masked":"sk-****7f3a","expires_at":"2027-01-01T00:00:00Z",)"
       R"("email_sent":true})",
       {5s, 5s},
       "sk-new-key-7f3a"},
      {"account without the optional fields",
       {{.body = R"({"ok":true,"message":"trial_created","key":"sk-abcdef","email_sent":"yes"})"}},
       R"({"status":"account","key_masked":"sk-****cdef","expires_at":null,"email_sent":false})",
       {},
       "sk-abcdef"},
      {"in progress with a pause past the budget",
       {{.status = 409, .body = R"({"error":"in_progress","retry_after":120})"}},
       R"({"status":"unconfirmed"})",
       {},
       std::nullopt},
      {"in progress with retry_after 10^12",
       {{.status = 409, .body = R"({"error":"in_progress","retry_after":1000000000000})"}},
       R"({"status":"unconfirmed"})",
       {},
       std::nullopt},
      {"in progress with retry_after -1 and 1.5 pause 3 s",
       {{.status = 409, .body = R"({"error":"in_progress","retry_after":-1})"},
        {.status = 409, .body = R"({"error":"in_progress","retry_after":1.5})"},
        {.body = R"({"ok":true,"message":"trial_already_requested","key":"sk-ignored"})"}},
       R"({"status":"no_new_key","reason":"already_requested"})",
       {3s, 3s},
       std::nullopt},
      {"trial already used",
       {{.body = R"({"ok":true,"message":"trial_already_used"})"}},
       R"({"status":"no_new_key","reason":"already_used"})",
       {},
       std::nullopt},
      {"a server failure with ok is final",
       {{.status = 503, .body = R"({"ok":false,"error":"internal_error"})"}},
       error_json("internal_error", "internal_error", 503, nullptr, nullptr,
                  "Erro interno no servidor de cadastro"),
       {},
       std::nullopt},
      {"a 409 that is not in progress is final",
       {{.status = 409, .body = R"({"error":"code_invalid","attempts_left":2})"}},
       error_json("code_invalid", "code_invalid", 409, nullptr, "2", "Código incorreto"),
       {},
       std::nullopt},
      {"expired code",
       {{.status = 400, .body = R"({"ok":false,"error":"code_expired"})"}},
       error_json("code_expired", "code_expired", 400, nullptr, nullptr,
                  "O código expirou. Peça um novo"),
       {},
       std::nullopt},
      {"account without a key",
       {{.body = R"({"ok":true,"message":"trial_created"})"}},
       error_json("unexpected", nullptr, 200, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro"),
       {},
       std::nullopt},
      {"a key that is not text",
       {{.body = R"({"ok":true,"message":"trial_created","key":42})"}},
       error_json("unexpected", nullptr, 200, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro"),
       {},
       std::nullopt},
      {"another message",
       {{.body = R"({"ok":true,"message":"welcome"})"}},
       error_json("unexpected", nullptr, 200, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro"),
       {},
       std::nullopt},
      {"ok that is not true",
       {{.body = R"({"ok":"true","message":"trial_created","key":"sk-x"})"}},
       error_json("unexpected", nullptr, 200, nullptr, nullptr,
                  "Resposta inesperada do servidor de cadastro"),
       {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignupService service;
    for (const ScriptedReply& reply : c.replies) service.server->reply(reply);
    EXPECT_EQ(service.verify("r-1", "123456"), c.answer);
    EXPECT_EQ(service.clock.sleeps, c.sleeps);
    EXPECT_EQ(service.credentials.secret, c.stored);
    EXPECT_EQ(service.server->requests().size(), c.replies.size());
  }
}

TEST(SignupVerify, KeepsPollingWhileThereIsNoAnswerUntilTheBudgetEnds) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    net::Millis margin = 30s;  // added to each attempt's 1 s wait
  };
  // A 9 s budget with the 3 s pause: attempts at 0, 3 and 6 s, then 6 + 3 reaches the deadline.
  for (const Case& c : {Case{"503 without ok", {.status = 503, .body = R"({"error":"busy"})"}},
                        Case{"502 with HTML", {.status = 502, .body = "<html/>"}},
                        Case{"connection dropped", {.drop = true}},
                        Case{"reply later than the attempt's limit", {.delay_ms = 4000}, 1s}}) {
    SCOPED_TRACE(c.name);
    SignupService service;
    service.services.timing.verify_budget = 9s;
    service.services.timing.attempt_wait_limit = 1s;
    service.services.timing.transport_margin = c.margin;
    service.server->reply(c.reply, 0);
    EXPECT_EQ(service.verify("r-1", "123456"), R"({"status":"unconfirmed"})");
    EXPECT_EQ(service.clock.sleeps, (std::vector<net::Millis>{3s, 3s}));
    // A reply too late may even find the request still in its handshake.
    EXPECT_LE(service.server->requests().size(), 3u);
    if (c.margin == 30s) {
      EXPECT_EQ(service.server->requests().size(), 3u);
    }
    EXPECT_FALSE(service.credentials.secret);
  }
}

TEST(SignupVerify, AKeyThatCannotBeStoredIsReportedWithTheStoresText) {
  SignupService service;
  service.credentials.refuse_writes = true;
  service.server->reply({.body = R"({"ok":true,"message":"trial_created","key":"sk-new-key"})"});
  auto result = verify_signup_code(service.brand, "r-1", "123456", service.services);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, SignupErrorCode::unexpected);
  EXPECT_FALSE(result.error().server_code);
  EXPECT_EQ(result.error().http_status, 0);
  EXPECT_THAT(result.error().message, ::testing::HasSubstr("no store here"));
  EXPECT_EQ(result.error().message.find("sk-new-key"), std::string::npos);
}

TEST(SignupCommands, RegisteredWithTheirOwnRejections) {
  CommandTable table;
  register_signup_commands(table);
  for (const char* name : {"signup_request", "signup_verify"}) {
    SCOPED_TRACE(name);
    const Command* command = table.find(name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mode, Command::Mode::blocking);
    ASSERT_TRUE(command->interrupted);
    EXPECT_EQ(to_wire(command->interrupted().value),
              error_json("unexpected", nullptr, 0, nullptr, nullptr,
                         "A tarefa em segundo plano foi interrompida"));
  }
}

TEST(SignupTiming, ProductionDurations) {
  const SignupTiming timing;
  EXPECT_EQ(timing.request_wait, 30s);
  EXPECT_EQ(timing.verify_budget, 90s);
  EXPECT_EQ(timing.attempt_wait_limit, 60s);
  EXPECT_EQ(timing.attempt_wait_floor, 1s);
  EXPECT_EQ(timing.retry_pause, 3s);
  EXPECT_EQ(timing.transport_margin, 15s);
}

}  // namespace
}  // namespace qv
