#pragma once
// A named command of the page's command table and what a call answers.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "brand/brand_profile.h"
#include "commands/args.h"
#include "core/json.h"
#include "core/progress.h"
#include "core/setup_error.h"

namespace qv {

// A rejection as it reaches the page: a SetupError record, a SignupError record, or a JSON
// string for undecodable arguments and plain-text failures.
struct Rejection {
  Json value;

  // The longest plain text a rejection carries: one that echoes what the page sent (a megabyte
  // argument) is cut there, at a character boundary, and says how long it was.
  static constexpr std::size_t kMaxPlainText = 1024;

  static Rejection plain(std::string text);
  static Rejection from(const SetupError& error) { return {error.to_json()}; }
};

using CommandOutcome = std::expected<Json, Rejection>;

// What a command body may use. Everything else it finds itself (key store, files, targets).
struct CommandContext {
  const BrandProfile& brand;
  ProgressSink& progress;
  UrlOpener& urls;
};

struct Command {
  enum class Mode { synchronous, blocking };

  std::string name;
  Mode mode = Mode::blocking;
  // Decodes the arguments and does the work. The reader carries this command's name, so its
  // rejections name it. Synchronous commands run on the main thread; the others on the blocking
  // pool.
  std::function<CommandOutcome(const ArgReader& args, CommandContext& context)> run;
  // The rejection for work that ended without a result. Defaults to the interrupted-task
  // `install_failed` error.
  std::function<Rejection()> interrupted;
};

// The whole command set by name.
class CommandTable {
 public:
  void add(Command command);
  const Command* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Rejection used when a body throws or otherwise ends without a result.
Rejection interrupted_work_rejection();

// What a body answers for its work's result: the value in its JSON form, or the SetupError record.
template <typename T, typename ToJson>
CommandOutcome answer_with(const Result<T>& result, ToJson to_json) {
  if (!result) return std::unexpected(Rejection::from(result.error()));
  return to_json(*result);
}

}  // namespace qv
