#include "commands/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "commands/queue_main_thread.h"
#include "core/utf8.h"
#include "support/recording_shell.h"

namespace qv {
namespace {

using qv::testing::RecordingBrowser;
using qv::testing::RecordingEvents;
using qv::testing::site_table;

struct Harness {
  CommandTable table = site_table();
  BlockingPool pool;
  QueueMainThread main_thread;
  RecordingEvents events;
  RecordingBrowser opener;
  Bridge bridge{table, pool, main_thread, BrandProfile::compiled_in(), events, opener};

  CommandOutcome call(std::string_view name, Json args = Json::object()) {
    std::optional<CommandOutcome> outcome;
    bridge.call(name, std::move(args), [&](CommandOutcome o) { outcome = std::move(o); });
    main_thread.run_until([&] { return outcome.has_value(); });
    return *outcome;
  }
};

TEST(Bridge, GetUrlsAnswersTheThreeSiteAddresses) {
  Harness h;
  auto urls = h.call("get_urls");
  ASSERT_TRUE(urls.has_value());
  const auto& brand = BrandProfile::compiled_in();
  EXPECT_EQ(to_wire(*urls), to_wire(Json{{"site", brand.site_url},
                                         {"setup", brand.site_url + "/ferramentas.html"},
                                         {"api", brand.gateway_api_url}}));
}

TEST(Bridge, OpenSetupPageOpensTheToolsPageOrRejectsWithThePlainServiceError) {
  Harness h;
  auto opened = h.call("open_setup_page");
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->is_null());
  EXPECT_EQ(h.opener.opened, std::vector<std::string>{BrandProfile::compiled_in().tools_page_url});

  h.opener.fail = true;
  auto refused = h.call("open_setup_page");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().value, Json("nenhum navegador"));
}

// A rejection that echoes what the page sent stays small, however large that was: an unknown
// command name or a megabyte argument comes back cut at a character boundary, with its length.
TEST(Bridge, RejectionsEchoAtMostAShortPartOfWhatWasSent) {
  Harness h;
  std::string huge;
  while (huge.size() < 4 * 1024 * 1024) huge += "€";  // three bytes: the cut falls inside one
  for (const auto& refused : {h.call(huge), h.call("open_setup_page", Json::array()),
                              h.call("get_urls", Json{{"x", huge}})}) {
    if (refused.has_value()) continue;  // a command that takes no arguments ignores them
    ASSERT_TRUE(refused.error().value.is_string());
    const std::string text = refused.error().value.get<std::string>();
    EXPECT_LE(text.size(), Rejection::kMaxPlainText + 32) << text.substr(0, 80);
  }
  const auto unknown = h.call(huge);
  ASSERT_FALSE(unknown.has_value());
  const std::string text = unknown.error().value.get<std::string>();
  EXPECT_TRUE(text.starts_with("command €€")) << text.substr(0, 80);
  EXPECT_TRUE(text.ends_with("… (" + std::to_string(huge.size() + 18) + " bytes)"))
      << text.substr(text.size() - 40);
  EXPECT_TRUE(utf8::is_valid(text));
}

// An opener that holds its caller until released, and notes a call made on the main thread
// (answered at once there, so a fault shows as a failure rather than a hang).
class HeldBrowser final : public UrlOpener {
 public:
  explicit HeldBrowser(std::thread::id main) : main_(main) {}
  std::expected<void, std::string> open_url(const std::string&) override {
    if (std::this_thread::get_id() == main_) {
      on_main_thread = true;
      return {};
    }
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return {};
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::atomic<bool> on_main_thread{false};

 private:
  std::thread::id main_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// The desktop's handler may keep the opener waiting; the main thread answers other calls
// meanwhile, in every host, since every host calls through the bridge.
TEST(Bridge, OpeningTheSetupPageNeverHoldsTheMainThread) {
  CommandTable table = site_table();
  table.add({.name = "quick",
             .mode = Command::Mode::blocking,
             .run = [](const ArgReader&, CommandContext&) -> CommandOutcome { return Json("ok"); },
             .interrupted = {}});
  HeldBrowser browser(std::this_thread::get_id());
  QueueMainThread main_thread;
  RecordingEvents events;
  BlockingPool pool;
  Bridge bridge{table, pool, main_thread, BrandProfile::compiled_in(), events, browser};

  std::optional<CommandOutcome> opened;
  bridge.call("open_setup_page", Json::object(), [&](CommandOutcome o) { opened = std::move(o); });
  ASSERT_FALSE(browser.on_main_thread) << "the opener ran on the main thread";
  EXPECT_FALSE(opened.has_value());
  browser.wait_entered();

  std::optional<CommandOutcome> urls;
  bridge.call("get_urls", Json::object(), [&](CommandOutcome o) { urls = std::move(o); });
  std::optional<CommandOutcome> quick;
  bridge.call("quick", Json::object(), [&](CommandOutcome o) { quick = std::move(o); });
  main_thread.run_until([&] { return urls.has_value() && quick.has_value(); });
  EXPECT_TRUE(urls->has_value());
  EXPECT_EQ(quick->value(), Json("ok"));
  EXPECT_FALSE(opened.has_value()) << "answered before the opener returned";

  browser.release();
  main_thread.run_until([&] { return opened.has_value(); });
  ASSERT_TRUE(opened->has_value());
  EXPECT_TRUE((*opened)->is_null());
}

TEST(Bridge, UnknownCommandIsAPlainTextRejection) {
  Harness h;
  auto outcome = h.call("launch_rockets");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().value.is_string());
}

TEST(Bridge, ABodyThatThrowsRejectsAsInterruptedWork) {
  Harness h;
  h.table.add({.name = "explodes",
               .mode = Command::Mode::blocking,
               .run = [](const ArgReader&, CommandContext&) -> CommandOutcome {
                 throw std::runtime_error("boom");
               },
               .interrupted = {}});
  auto outcome = h.call("explodes");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(
      to_wire(outcome.error().value),
      R"({"kind":"install_failed","message":"A instalação falhou: A tarefa em segundo plano foi interrompida",)"
      R"("code":"native.error.install_failed.detail","params":{"detail":{"code":"native.detail.interrupted","params":{}}}})");
}

// What a thrown exception said reaches standard error, one line naming the command; the call's
// arguments never do, and a key in the exception's words shows as its mask. The answer is the
// interrupted rejection whatever was thrown.
TEST(Bridge, AnEscapedExceptionIsOneStderrLineWithoutTheArguments) {
  struct Case {
    const char* what;
    std::function<void()> body;
    std::function<Rejection()> interrupted;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a standard exception",
       [] { throw std::runtime_error("disco cheio"); },
       {},
       "comando fails interrompido: disco cheio\n"},
      {"the library's own words",
       [] { (void)Json(5).get<std::string>(); },
       {},
       "comando fails interrompido: [json.exception.type_error.302] type must be string, but is "
       "number\n"},
      {"a key in the words",
       [] { throw std::runtime_error("recusada: sk-abcdefghijklmnop (HTTP 401)"); },
       {},
       "comando fails interrompido: recusada: sk-****mnop (HTTP 401)\n"},
      {"not a standard exception", [] { throw 42; }, {}, ""},
      {"its rejection throws too", [] { throw std::runtime_error("primeiro"); },
       []() -> Rejection { throw std::logic_error("segundo"); },
       "comando fails interrompido: primeiro\ncomando fails interrompido: segundo\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.table.add({.name = "fails",
                 .mode = Command::Mode::blocking,
                 .run = [&c](const ArgReader&, CommandContext&) -> CommandOutcome {
                   c.body();
                   return Json("done");
                 },
                 .interrupted = c.interrupted});
    ::testing::internal::CaptureStderr();
    auto outcome = h.call("fails", Json{{"apiKey", "sk-page-sent-this-key"}, {"name", "Ana"}});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.err);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().value, interrupted_work_rejection().value);
  }
}

TEST(Bridge, UndeliverableProgressGoesToStderrAndWorkGoesOn) {
  Harness h;
  h.events.refuse = true;
  h.table.add({.name = "reports",
               .mode = Command::Mode::blocking,
               .run = [](const ArgReader&, CommandContext& context) -> CommandOutcome {
                 context.progress.emit(TargetId::claude_cli, ProgressStep::installing,
                                       NativeText(TextCode::progress_installing), 5);
                 return Json("done");
               },
               .interrupted = {}});
  ::testing::internal::CaptureStderr();
  auto outcome = h.call("reports");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, Json("done"));
  EXPECT_EQ(err, "falha ao emitir progresso: janela fechada\n");
}

TEST(Bridge, ProgressEventPayloadKeepsMemberOrderAndNullElapsed) {
  ProgressEvent tick{TargetId::claude_app, ProgressStep::uninstalling, "Desinstalando", 10};
  EXPECT_EQ(
      to_wire(tick.to_json()),
      R"({"target":"claude_app","step":"uninstalling","message":"Desinstalando","elapsed_secs":10,"code":null,"params":{}})");
  ProgressEvent done{TargetId::claude_cli, ProgressStep::configured, "", std::nullopt};
  EXPECT_EQ(
      to_wire(done.to_json()),
      R"({"target":"claude_cli","step":"configured","message":"","elapsed_secs":null,"code":null,"params":{}})");
}

// A body blocked for a long time (an install) must not delay another command's body.
TEST(Bridge, ABlockedBodyNeverStarvesOthers) {
  Harness h;
  std::promise<void> release;
  auto released = release.get_future().share();
  h.table.add({.name = "long_install",
               .mode = Command::Mode::blocking,
               .run = [released](const ArgReader&, CommandContext&) -> CommandOutcome {
                 released.wait();
                 return Json("installed");
               },
               .interrupted = {}});
  h.table.add(
      {.name = "quick",
       .mode = Command::Mode::blocking,
       .run = [](const ArgReader&, CommandContext&) -> CommandOutcome { return Json("ok"); },
       .interrupted = {}});
  int slow_answers = 0;
  for (int i = 0; i < 4; ++i) {
    h.bridge.call("long_install", Json::object(), [&](CommandOutcome o) {
      EXPECT_EQ(o.value(), Json("installed"));
      ++slow_answers;
    });
  }
  // Several quick calls while four bodies are blocked, each answered while the others wait.
  for (int i = 0; i < 8; ++i) {
    auto quick = h.call("quick");
    EXPECT_EQ(quick.value(), Json("ok"));
  }
  EXPECT_EQ(slow_answers, 0);
  release.set_value();
  h.main_thread.run_until([&] { return slow_answers == 4; });
}

// Closing the window waits for running work only so long: a long body keeps the pool busy, and
// the pool is idle only once every body and the queue behind it are done.
TEST(BlockingPool, WaitUntilIdleCoversQueuedAndRunningWorkWithinItsLimit) {
  BlockingPool pool;
  EXPECT_TRUE(pool.wait_until_idle(std::chrono::milliseconds(0)));

  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> finished = 0;
  pool.submit([released, &finished] {
    released.wait();
    ++finished;
  });
  pool.submit([&finished] { ++finished; });
  EXPECT_FALSE(pool.wait_until_idle(std::chrono::milliseconds(50)));

  release.set_value();
  EXPECT_TRUE(pool.wait_until_idle(std::chrono::seconds(10)));
  EXPECT_EQ(finished.load(), 2);
}

// A worker's thread-local clean-up (the TLS library keeps such state) must be over before the
// pool is gone: the process's exit handlers run right after, and free what that clean-up uses.
struct ExitWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool pool_gone = false;
  bool cleaned_up = false;
  bool outlived_pool = false;
};
ExitWatch* exit_watch = nullptr;

struct WorkerCleanup {
  ~WorkerCleanup() {
    std::unique_lock lock(exit_watch->mutex);
    // A joined worker is still inside the pool's destructor here, so the pool cannot be gone;
    // a worker left to end on its own sees it go.
    exit_watch->changed.wait_for(lock, std::chrono::seconds(1),
                                 [] { return exit_watch->pool_gone; });
    exit_watch->outlived_pool = exit_watch->pool_gone;
    exit_watch->cleaned_up = true;
    exit_watch->changed.notify_all();
  }
};

TEST(BlockingPool, EveryWorkerHasEndedWhenThePoolIsGone) {
  ExitWatch watch;
  exit_watch = &watch;
  {
    BlockingPool pool;
    pool.submit([] {
      thread_local WorkerCleanup cleanup;
      (void)&cleanup;
    });
    ASSERT_TRUE(pool.wait_until_idle(std::chrono::seconds(60)));
  }
  std::unique_lock lock(watch.mutex);
  watch.pool_gone = true;
  watch.changed.notify_all();
  watch.changed.wait(lock, [&] { return watch.cleaned_up; });
  EXPECT_FALSE(watch.outlived_pool) << "a worker was still ending after the pool was gone";
  exit_watch = nullptr;
}

// A worker busy past the grace period is left running, and the host hears of it.
TEST(BlockingPool, StopTellsWhetherEveryWorkerEnded) {
  std::promise<void> release;
  auto released = release.get_future().share();
  BlockingPool pool;
  pool.submit([released] { released.wait(); });
  pool.submit([] {});
  EXPECT_FALSE(pool.stop(std::chrono::milliseconds(0)));
  EXPECT_FALSE(pool.stop(std::chrono::milliseconds(0))) << "that worker is still running";
  release.set_value();

  BlockingPool idle;
  idle.submit([] {});
  ASSERT_TRUE(idle.wait_until_idle(std::chrono::seconds(60)));
  EXPECT_TRUE(idle.stop());
}

}  // namespace
}  // namespace qv
