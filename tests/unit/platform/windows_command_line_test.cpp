// The Windows command-line rule, checked as text on every platform (the Windows suite also
// round-trips it through a real child).
#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::platform {
namespace {

TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsItAndEscapesBackslashesBeforeQuotes) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},  // backslashes alone mean nothing outside quotes
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"back\\\\\"quote", "\"back\\\\\\\\\\\"quote\""},
      {"\\\\server\\share", "\\\\server\\share"},
      {"ação", "ação"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(windows_command_line("prog", {c.argument}), "prog " + c.quoted);
  }
}

TEST(WindowsCommandLineTest, TheProgramIsQuotedWithoutEscapes) {
  EXPECT_EQ(windows_command_line("C:\\Program Files\\x\\tool.exe", {"a", "b"}),
            "\"C:\\Program Files\\x\\tool.exe\" a b");
  EXPECT_EQ(windows_command_line("cmd", {}), "cmd");
}

}  // namespace
}  // namespace qv::platform
