// Opening an address through ShellExecuteW under Wine: a failure is worded from ShellExecuteW's own
// codes (SE_ERR_*), which are not Win32 error codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/url_launcher.h"

namespace qv {
namespace {

TEST(WindowsUrlOpener, AnAddressNoProgramHandlesSaysSo) {
  auto opened = platform::system_url_opener().open_url("qv-no-such-scheme:anything");
  ASSERT_FALSE(opened.has_value());
  // As a Win32 code, 31 would read "A device attached to the system is not functioning."
  EXPECT_EQ(opened.error(),
            "não foi possível abrir o endereço: nenhum programa está associado a este tipo de "
            "endereço");
}

}  // namespace
}  // namespace qv
