#include "dev_host/dev_serve.h"

#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/page_assets.h"
#include "commands/bridge.h"
#include "commands/queue_main_thread.h"
#include "dev_host/dev_event_stream.h"
#include "dev_host/dev_page_deployment.h"
#include "dev_host/dev_serve_access.h"
#include "platform/url_launcher.h"
#include "shell/page_headers.h"
#include "shell/page_requests.h"

namespace qv::dev {
namespace {

constexpr const char* kSecretHeader = "X-Quorvane-Secret";
// A stream with nothing to say still writes now and then, so a closed page is noticed.
constexpr std::chrono::seconds kKeepAlive{15};
// Command calls are small JSON texts; anything larger is refused before it is read.
constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;
// How long a connection may wait for its request, and for each read of it.
constexpr time_t kRequestWaitSeconds = 5;
// Connections served at the same time; further ones wait to be accepted.
constexpr std::size_t kMaxConnections = 256;

// Each connection has a thread of its own, so a connection that sends nothing holds only its own
// thread until the time-outs end it. (Calls wait for their answer, an install for up to half an
// hour, and event streams stay open: a fixed pool could be used up by those and idle
// connections together.)
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> job) override {
    std::unique_lock lock(count_->mutex);
    count_->changed.wait(lock, [this] { return count_->running < kMaxConnections; });
    ++count_->running;
    // The thread shares the count, so it may finish after the queue is gone.
    std::thread([count = count_, job = std::move(job)] {
      job();
      const std::scoped_lock done(count->mutex);
      --count->running;
      count->changed.notify_all();
    }).detach();
  }

  void shutdown() override {
    std::unique_lock lock(count_->mutex);
    count_->changed.wait(lock, [this] { return count_->running == 0; });
  }

 private:
  struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
  };
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

bool is_command_path(const std::string& path) {
  return path == "/ipc" || path.starts_with("/ipc/");
}

// The request's declared body length; nullopt when it declares none or an unreadable one.
std::optional<std::size_t> declared_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

void refuse(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

void set_page_headers(httplib::Response& res) {
  for (const HeaderField& field : kPageSecurityHeaders) {
    res.set_header(std::string(field.name), std::string(field.value));
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
}

std::optional<int> parse_port_option(int argc, char** argv) {
  if (argc == 0) return 0;
  if (argc != 2 || std::string_view(argv[0]) != "--port") return std::nullopt;
  const std::string_view text = argv[1];
  int port = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

}  // namespace

int run_serve(const CommandTable& table, const BrandProfile& brand, int argc, char** argv) {
  const auto port_option = parse_port_option(argc, argv);
  if (!port_option) {
    std::cerr << "usage: quorvane-setup-dev serve [--port N]\n";
    return 2;
  }

  BlockingPool pool;
  QueueMainThread main_thread;
  EventStream events;
  UrlOpener& browser = platform::system_url_opener();
  Bridge bridge(table, pool, main_thread, brand, events, browser);
  PageRequests requests(bridge, pool, main_thread, browser);

  httplib::Server server;
  server.new_task_queue = [] { return new ConnectionThreads(); };
  server.set_keep_alive_timeout(kRequestWaitSeconds);
  server.set_read_timeout(kRequestWaitSeconds, 0);
  // One request per connection: a refused request's body is never read, and closing is the only
  // way to drop it.
  server.set_keep_alive_max_count(1);
  server.set_payload_max_length(kMaxBodyBytes);

  int port = *port_option;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "serve: cannot listen on 127.0.0.1";
    if (*port_option != 0) std::cerr << ':' << *port_option;
    std::cerr << '\n';
    return 1;
  }
  const ServeAccess access(static_cast<std::uint16_t>(port), make_run_secret());

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string_view> origin;
    const std::string origin_text = req.get_header_value("Origin");
    if (req.has_header("Origin")) origin = origin_text;
    // Runs before any body is read.
    switch (access.check(req.get_header_value("Host"), origin)) {
      case AccessVerdict::allowed:
        if (!is_command_path(req.path)) return httplib::Server::HandlerResponse::Unhandled;
        if (!access.holds_secret(req.get_header_value(kSecretHeader))) {
          refuse(res, 401, "missing or wrong secret");
        } else if (const auto length = declared_length(req); length && *length > kMaxBodyBytes) {
          refuse(res, 413, "request body too large");
        } else {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        break;
      case AccessVerdict::foreign_host:
        refuse(res, 403, "foreign Host refused");
        break;
      case AccessVerdict::foreign_origin:
        refuse(res, 403, "foreign Origin refused");
        break;
    }
    return httplib::Server::HandlerResponse::Handled;
  });

  // The secret of command calls and the event stream was checked before routing.
  // The body is read here, piece by piece, so the cap holds for a chunked body too (it declares no
  // length, and the server library would read it whole).
  server.Post("/ipc", [&](const httplib::Request&, httplib::Response& res,
                          const httplib::ContentReader& content) {
    std::string body;
    bool too_large = false;
    content([&](const char* data, std::size_t length) {
      if (length > kMaxBodyBytes - body.size()) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (too_large) {
      refuse(res, 413, "request body too large");
      return;
    }
    auto answer = std::make_shared<std::promise<std::string>>();
    auto envelope = answer->get_future();
    main_thread.post([&requests, body = std::move(body), answer] {
      requests.handle(body, [answer](std::string text) { answer->set_value(std::move(text)); });
    });
    res.set_header("Cache-Control", "no-store");
    res.set_content(envelope.get(), "application/json");
  });

  server.Get("/ipc/events", [&](const httplib::Request&, httplib::Response& res) {
    auto subscriber = events.subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [subscriber, first = true](std::size_t, httplib::DataSink& sink) mutable {
          std::string block = ": connected\n\n";
          if (!first) block = subscriber->next(kKeepAlive).value_or(": keep-alive\n\n");
          first = false;
          return sink.write(block.data(), block.size());
        },
        [&events, subscriber](bool) { events.unsubscribe(subscriber); });
  });

  // The page's links follow the addresses this host was started with, not the compiled-in ones.
  const std::string deployment_script = page_deployment_script(brand.deployment);
  server.Get(R"(/.*)", [&deployment_script](const httplib::Request& req, httplib::Response& res) {
    if (req.path == kPageDeploymentPath) {
      set_page_headers(res);
      res.set_content(deployment_script, std::string(mime_type_for(req.path)));
      return;
    }
    auto asset = find_page_asset(embedded_page_files(), req.path);
    if (!asset && req.path == "/favicon.ico") {
      // Browsers ask for it on their own; the page declares no icon.
      res.status = 204;
      return;
    }
    if (!asset) {
      refuse(res, 404, "not found");
      return;
    }
    set_page_headers(res);
    res.set_content(std::string(asset->bytes), std::string(asset->mime_type));
  });

  std::cout << access.page_address() << std::endl;

  bool stopped = false;
  std::thread listener([&] {
    server.listen_after_bind();
    main_thread.post([&] { stopped = true; });
  });
  main_thread.run_until([&] { return stopped; });
  listener.join();
  return 0;
}

}  // namespace qv::dev
