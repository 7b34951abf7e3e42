#include "core/diagnostics.h"

#include <cstdio>
#include <string>

namespace qv {

void write_diagnostic_line(std::string_view text) {
  // One write, so that lines from two threads never interleave.
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qv
