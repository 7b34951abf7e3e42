// `cmd /C` lines on the Windows code paths: the words the product gives cmd reach the program cmd
// starts exactly as meant, read back by that program's own parser. cmd reads its command line by
// rules of its own (quotes toggle, & and | split commands outside quotes), not the C runtime's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "system/processes/powershell.h"
#include "windows/windows_test_support.h"

namespace qv {
namespace {

using platform::ChildOutput;
using platform::ChildRequest;
using windows_test::start_test_child;
using windows_test::test_child;

TEST(WindowsCmdLine, TheWordsReachTheProgramCmdStarts) {
  const std::vector<std::string> words = {
      "uninstall",
      "-g",
      "@anthropic-ai/claude-code",
      "@openai/codex@latest",
      "--version",
      "two words",
      "C:\\Users\\Jos\xC3\xA9 O'Brien\\AppData\\Local",  // accents and an apostrophe
      "O\xE2\x80\x99"
      "Brien\xE2\x80\x99s tools",  // typographic apostrophes
      "C:\\Program Files\\",       // a trailing backslash, quoted
      "fish & chips",              // quoted, so not a second command
      "--name=a b",
  };
  std::vector<std::string> command = {test_child(), "print-args"};
  command.insert(command.end(), words.begin(), words.end());
  auto child = start_test_child(ChildRequest{
      .program = "cmd", .arguments = cmd_args(command), .output = ChildOutput::capture});
  ASSERT_TRUE(child) << child.error().text;
  auto printed = (*child)->read_output();
  ASSERT_TRUE(printed);
  EXPECT_EQ((*child)->wait().value(), 0);
  EXPECT_EQ(nlohmann::json::parse(*printed).get<std::vector<std::string>>(), words) << *printed;
}

}  // namespace
}  // namespace qv
