#pragma once
// A shell built as the application builds it (its five groups, the real context and permission
// list), driven through a fake platform.
#include <gtest/gtest.h>

#include <optional>

#include "groups/dialog/dialog_group.hpp"
#include "groups/fs/fs_group.hpp"
#include "groups/process/process_group.hpp"
#include "groups/store/store_group.hpp"
#include "groups/updater/updater_group.hpp"
#include "shell/fake_platform.hpp"
#include "shell/shell.hpp"

namespace wickmere::testing {

inline constexpr std::string_view kTestKey = "abcdefghij0123456789";
inline const std::string kPage = "wickmere://localhost/index.html";

class ShellFixture : public ::testing::Test {
 protected:
  // Extra groups replace the application's of the same name, as a later registration does.
  void build(std::vector<CommandGroup> extra = {}, std::shared_ptr<Timers> timers = nullptr) {
    ShellBuilder builder(std::string(kTestKey), "/* call script */");
    builder.add_group(kestrune::store_group())
        .add_group(kestrune::dialog_group())
        .add_group(kestrune::fs_group())
        .add_group(kestrune::updater_group())
        .add_group(kestrune::process_group());
    for (auto& group : extra) builder.add_group(std::move(group));
    if (timers) builder.use_timers(std::move(timers));
    auto context = kestrune::build_context(std::unique_ptr<kestrune::EmbeddedAssets>{});
    ASSERT_TRUE(context.has_value()) << context.error();
    auto shell = std::move(builder).build(std::move(*context));
    ASSERT_TRUE(shell.has_value()) << shell.error();
    m_shell = std::move(*shell);
    m_shell->attach_platform(&platform);
  }

  // A call as the page's call script sends it: JSON arguments, or raw bytes with `raw`.
  static IncomingCall call(std::string command, Json args = Json::object(), std::string window = "main",
                           std::string uri = kPage) {
    return with_body(std::move(command), "application/json", args.dump(), std::move(window), std::move(uri));
  }
  static IncomingCall with_body(std::string command, std::string contentType, std::string body,
                                std::string window = "main", std::string uri = kPage) {
    IncomingCall incoming;
    incoming.command = std::move(command);
    incoming.invokeKey = kTestKey;
    incoming.pageUri = std::move(uri);
    incoming.windowLabel = window;
    incoming.webviewLabel = window;
    incoming.contentType = std::move(contentType);
    incoming.openBody = [body = std::move(body)] { return reader_of_text(body); };
    return incoming;
  }

  // Sends the call and waits for its answer; none when the call was dropped.
  std::optional<CallAnswer> send(IncomingCall incoming) {
    auto answer = std::make_shared<std::optional<CallAnswer>>();
    auto disposition = m_shell->handle_call(std::move(incoming), [answer](CallAnswer a) { *answer = std::move(a); });
    if (disposition == CallDisposition::Dropped) return std::nullopt;
    platform.run_until([&] { return answer->has_value(); });
    return *answer;
  }

  // The text of an error answer, or of the JSON value of an ok one.
  static Json body_of(const std::optional<CallAnswer>& answer) {
    if (!answer) return Json("<dropped>");
    if (const auto* json = std::get_if<Json>(&answer->body)) return *json;
    if (const auto* ordered = std::get_if<OrderedJson>(&answer->body)) return Json::parse(ordered->dump());
    if (const auto* text = std::get_if<JsonText>(&answer->body)) return Json::parse(text->text);
    return Json("<bytes>");
  }

  Shell& shell() { return *m_shell; }

  FakePlatform platform;
  std::unique_ptr<Shell> m_shell;
};

}  // namespace wickmere::testing
