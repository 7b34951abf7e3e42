#include "commands/command.h"

#include <stdexcept>

namespace qv {

void CommandTable::add(Command command) {
  const std::string name = command.name;
  // Two registrations under one name are a wiring mistake, caught at start-up.
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

Rejection interrupted_work_rejection() {
  return Rejection::from(
      SetupError::of(ErrorKind::install_failed, NativeText(TextCode::detail_interrupted)));
}

}  // namespace qv
