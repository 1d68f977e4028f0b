#pragma once
// A shell built as the application builds it (its five groups, the real context and permission
// list), driven through a fake platform.
#include <gtest/gtest.h>

#include <optional>

#include "fake_platform.hpp"
#include "groups/dialog/dialog_group.hpp"
#include "groups/fs/fs_group.hpp"
#include "groups/process/process_group.hpp"
#include "groups/store/store_group.hpp"
#include "groups/updater/updater_group.hpp"
#include "shell/shell.hpp"

namespace wickmere::testing {

inline constexpr std::string_view kTestKey = "abcdefghij0123456789";

class ShellFixture : public ::testing::Test {
 protected:
  // Extra groups replace the application's of the same name, as a later registration does.
  void build(std::vector<CommandGroup> extra = {}) {
    ShellBuilder builder(std::string(kTestKey), "/* call script */");
    builder.add_group(kestrune::store_group().build())
        .add_group(kestrune::dialog_group().build())
        .add_group(kestrune::fs_group().build())
        .add_group(kestrune::updater_group().build())
        .add_group(kestrune::process_group().build());
    for (auto& group : extra) builder.add_group(std::move(group));
    auto context = kestrune::build_context(std::unique_ptr<kestrune::EmbeddedAssets>{});
    ASSERT_TRUE(context.has_value()) << context.error();
    auto shell = std::move(builder).build(std::move(*context));
    ASSERT_TRUE(shell.has_value()) << shell.error();
    m_shell = std::move(*shell);
    m_shell->attach_platform(&platform);
  }

  IncomingCall call(std::string command, Json args = Json::object(), std::string window = "main",
                    std::string uri = "wickmere://localhost/index.html") {
    IncomingCall incoming;
    incoming.command = std::move(command);
    incoming.invokeKey = kTestKey;
    incoming.pageUri = std::move(uri);
    incoming.windowLabel = window;
    incoming.webviewLabel = window;
    incoming.payload = std::move(args);
    return incoming;
  }

  // Sends the call and waits for its answer; none when the call was dropped.
  std::optional<CallAnswer> send(IncomingCall incoming) {
    std::optional<CallAnswer> answer;
    auto disposition =
        m_shell->handle_call(std::move(incoming), [&](CallAnswer a) { answer = std::move(a); });
    if (disposition == CallDisposition::Dropped) return std::nullopt;
    platform.run_until([&] { return answer.has_value(); });
    return answer;
  }

  Shell& shell() { return *m_shell; }

  FakePlatform platform;
  std::unique_ptr<Shell> m_shell;
};

}  // namespace wickmere::testing
