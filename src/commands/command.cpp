#include "commands/command.h"

#include <stdexcept>
#include <string>

namespace qv {

Rejection Rejection::plain(std::string text) {
  if (text.size() > kMaxPlainText) {
    std::size_t cut = kMaxPlainText;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t whole = text.size();
    text.resize(cut);
    text += "… (" + std::to_string(whole) + " bytes)";
  }
  return {Json(std::move(text))};
}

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
