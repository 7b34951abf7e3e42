// The Windows command-line rule is plain text work, compiled on every platform.
#include "platform/process.h"

namespace qv::platform {
namespace {

// One word as the C runtime and CommandLineToArgvW read it back: quoted only when it needs to
// be; backslashes doubled only where they precede a quote (an inner one or the closing one).
void append_quoted(std::string& line, std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += word;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments) {
  // The program's own word is read up to the closing quote with no backslash rule at all.
  std::string line;
  if (program.find_first_of(" \t") != std::string_view::npos) {
    line += '"';
    line += program;
    line += '"';
  } else {
    line += program;
  }
  for (const auto& argument : arguments) {
    line += ' ';
    append_quoted(line, argument);
  }
  return line;
}

}  // namespace qv::platform
