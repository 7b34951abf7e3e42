#include "commands/bridge.h"

#include <exception>
#include <memory>

#include "commands/support_summary.h"
#include "core/diagnostics.h"

namespace qv {
namespace {

// The exception's own words go to standard error, as whoever reads it needs them. The call's
// arguments never do (a key may be among them), and a text in the words that is shaped like a
// key shows only as its mask.
void write_interruption(const std::string& command, const std::exception& error) noexcept {
  try {
    std::string line = "comando ";
    line += command;
    line += " interrompido: ";
    line += scrub_support_text(error.what(), {});
    write_diagnostic_line(line);
  } catch (...) {
    // No memory left for the line: the answer goes back all the same.
  }
}

}  // namespace

Bridge::Bridge(const CommandTable& table, BlockingPool& pool, MainThread& main,
               const BrandProfile& brand, EventChannel& events, UrlOpener& urls)
    : table_(table), pool_(pool), main_(main), brand_(brand), urls_(urls), sink_(events, urls) {}

CommandOutcome Bridge::run_guarded(const Command& command, const Json& args) {
  try {
    CommandContext context{brand_, sink_, urls_};
    return command.run(ArgReader(command.name, args), context);
  } catch (const std::exception& error) {
    write_interruption(command.name, error);
  } catch (...) {
  }
  // The body ended without a result.
  if (command.interrupted) {
    try {
      return std::unexpected(command.interrupted());
    } catch (const std::exception& error) {
      write_interruption(command.name, error);
    } catch (...) {
    }
  }
  return std::unexpected(interrupted_work_rejection());
}

void Bridge::call(std::string_view name, Json args, Reply reply) {
  const Command* command = table_.find(name);
  if (command == nullptr) {
    reply(std::unexpected(Rejection::plain("command " + std::string(name) + " not found")));
    return;
  }
  if (command->mode == Command::Mode::synchronous) {
    reply(run_guarded(*command, args));
    return;
  }
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  pool_.submit([this, command, args = std::move(args), shared_reply] {
    auto outcome = std::make_shared<CommandOutcome>(run_guarded(*command, args));
    main_.post([shared_reply, outcome] { (*shared_reply)(std::move(*outcome)); });
  });
}

}  // namespace qv
