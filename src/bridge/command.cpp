#include "bridge/command.h"

namespace qv {

void CommandTable::add(Command command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

Rejection interrupted_work_rejection() {
  return Rejection::from(
      SetupError::of(ErrorKind::install_failed, "A tarefa em segundo plano foi interrompida"));
}

}  // namespace qv
