/*
 * Checks render_call_script, which fills the placeholders of the call script template with the
 * encoder source, the system name, the channel fetch command and the invoke key, quoting every
 * value except the encoder.
 */
#include "shell/call_script.hpp"

#include <gtest/gtest.h>

#include "context/command_authority.hpp"
#include "system/system_name.hpp"

namespace wickmere {
namespace {

// Counts overlapping matches, because each search resumes one past the last hit: count("aaa",
// "aa") is 2.
std::size_t count(std::string_view text, std::string_view needle) {
  std::size_t found = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++found;
  return found;
}

TEST(CallScript, RenderedFromTheShellTemplateHoldsNoPlaceholderAndTheKeyOnce) {
  ASSERT_FALSE(call_script_template().empty());
  ASSERT_FALSE(message_encoder_source().empty());
  // The key holds no quote or backslash, so quoting it only adds the surrounding quotes.
  const std::string key = "rT4#a(9Zk.Q2m&Wv-=x!";
  const std::string script = render_call_script({call_script_template(), message_encoder_source(),
                                                 kestrune::system::kSystemName, kestrune::kChannelFetchCommand, key});
  for (std::string_view placeholder : {kEncoderPlaceholder, kOsNamePlaceholder, kChannelFetchPlaceholder,
                                       kInvokeKeyPlaceholder, std::string_view("__WM_")}) {
    EXPECT_EQ(count(script, placeholder), 0u) << placeholder;
  }
  // The key appears once, and that one time it is quoted.
  EXPECT_EQ(count(script, key), 1u);
  EXPECT_EQ(count(script, "\"" + key + "\""), 1u);
  EXPECT_NE(script.find("\"linux\""), std::string::npos);
  EXPECT_NE(script.find("\"plugin:channel|fetch\""), std::string::npos);
  EXPECT_NE(script.find(message_encoder_source()), std::string::npos);
}

TEST(CallScript, ReplacesEveryOccurrenceInOrderAndQuotesTheTexts) {
  const std::string script = render_call_script(
      {"a=__WM_ENCODER__;b=__WM_OS_NAME__;c=__WM_CHANNEL_FETCH__;d=__WM_INVOKE_KEY__;e=__WM_INVOKE_KEY__",
       "function(){return __WM_OS_NAME__}", "linux", "plugin:channel|fetch", "k\"\\"});
  // The encoder goes in first and unquoted, so a placeholder inside it is filled as well.
  EXPECT_EQ(script,
            "a=function(){return "
            "\"linux\"};b=\"linux\";c=\"plugin:channel|fetch\";d=\"k\\\"\\\\\";e=\"k\\\"\\\\\"");
}

}  // namespace
}  // namespace wickmere
