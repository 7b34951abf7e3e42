#include "shell/dev_serve.h"

#include <httplib.h>

#include <charconv>
#include <future>
#include <iostream>
#include <memory>
#include <thread>

#include "app/page_assets.h"
#include "bridge/bridge.h"
#include "bridge/queue_main_thread.h"
#include "platform/url_launcher.h"
#include "shell/dev_event_stream.h"
#include "shell/dev_page_deployment.h"
#include "shell/dev_serve_access.h"
#include "shell/page_requests.h"

namespace qv::dev {
namespace {

constexpr const char* kSecretHeader = "X-Quorvane-Secret";
// A stream with nothing to say still writes now and then, so a closed page is noticed.
constexpr std::chrono::seconds kKeepAlive{15};

void refuse(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

void set_page_headers(httplib::Response& res) {
  res.set_header("Content-Security-Policy", std::string(kPageContentSecurityPolicy));
  res.set_header("X-Content-Type-Options", "nosniff");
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
  // Command calls wait for their answer (an install for up to half an hour) and event streams
  // stay open: enough workers that neither starves page loads.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };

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
    switch (access.check(req.get_header_value("Host"), origin)) {
      case AccessVerdict::allowed:
        return httplib::Server::HandlerResponse::Unhandled;
      case AccessVerdict::foreign_host:
        refuse(res, 403, "foreign Host refused");
        break;
      case AccessVerdict::foreign_origin:
        refuse(res, 403, "foreign Origin refused");
        break;
    }
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Post("/ipc", [&](const httplib::Request& req, httplib::Response& res) {
    if (!access.holds_secret(req.get_header_value(kSecretHeader))) {
      refuse(res, 401, "missing or wrong secret");
      return;
    }
    auto answer = std::make_shared<std::promise<std::string>>();
    auto envelope = answer->get_future();
    main_thread.post([&requests, body = req.body, answer] {
      requests.handle(body, [answer](std::string text) { answer->set_value(std::move(text)); });
    });
    res.set_header("Cache-Control", "no-store");
    res.set_content(envelope.get(), "application/json");
  });

  server.Get("/ipc/events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!access.holds_secret(req.get_header_value(kSecretHeader))) {
      refuse(res, 401, "missing or wrong secret");
      return;
    }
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
