#include "dev_host/dev_call.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>

#include "commands/bridge.h"
#include "commands/queue_main_thread.h"
#include "core/json_reader.h"
#include "platform/url_launcher.h"

namespace qv::dev {
namespace {

// Progress events go to stderr, one JSON line each, whole lines even from several threads.
class StderrEvents final : public EventChannel {
 public:
  std::expected<void, std::string> send_event(std::string_view name, const Json& payload) override {
    Json line;
    line["event"] = std::string(name);
    line["payload"] = payload;
    const std::string text = to_wire(line) + "\n";
    std::lock_guard lock(mutex_);
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size()) {
      return std::unexpected("stderr não aceitou o evento");
    }
    std::fflush(stderr);
    return {};
  }

 private:
  std::mutex mutex_;
};

void write_line(const Json& value) {
  std::cout << to_wire(value) << '\n' << std::flush;
}

}  // namespace

int run_call(const CommandTable& table, const BrandProfile& brand, int argc, char** argv) {
  if (argc < 1) {
    std::cerr << "usage: quorvane-setup-dev call COMMAND [JSON-ARGS]\n";
    return 2;
  }
  const std::string name = argv[0];
  Json args = Json::object();
  if (argc >= 2) {
    // "-" reads the arguments from stdin, so a key never shows in the process list.
    std::string text = argv[1];
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
    auto read = read_json(text);
    if (!read) {
      std::cerr << "call: the arguments are not valid JSON (" << read.error() << ")\n";
      return 2;
    }
    args = std::move(*read);
  }

  BlockingPool pool;
  QueueMainThread main_thread;
  StderrEvents events;
  Bridge bridge(table, pool, main_thread, brand, events, platform::system_url_opener());

  std::optional<CommandOutcome> outcome;
  bridge.call(name, std::move(args), [&](CommandOutcome answer) { outcome = std::move(answer); });
  main_thread.run_until([&] { return outcome.has_value(); });

  const int status = *outcome ? 0 : 1;
  write_line(*outcome ? **outcome : outcome->error().value);
  // The pool's workers end (and are joined) while everything they use still exists.
  stop_pool_or_exit(pool, status);
  return status;
}

}  // namespace qv::dev
