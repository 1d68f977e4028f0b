// The process group in a shell built as the application builds it: "exit" refused by the
// permission list, the relaunch request and "exit" with its code.
#include "groups/process/process_group.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "shell/shell_fixture.hpp"

namespace kestrune {
namespace {

using wickmere::CommandCall;
using wickmere::Json;
using wickmere::testing::ShellFixture;

class ProcessGroup : public ShellFixture {
 protected:
  // Runs the group's own "exit" handler the way the shell would, past the permission list.
  wickmere::CommandResult exit_with(Json arguments) {
    CommandCall call;
    call.group = "process";
    call.command = "exit";
    call.payload = std::move(arguments);
    call.windowLabel = "main";
    call.services = &shell();
    return m_group.commands.at("exit").handler(call);
  }

  wickmere::CommandGroup m_group = process_group();
};

// The relaunch must act on the main thread itself, where the event loop is ended.
TEST_F(ProcessGroup, RestartRunsOnTheMainThread) {
  EXPECT_EQ(m_group.commands.at("restart").runsOn, wickmere::RunsOn::MainThread);
}

TEST_F(ProcessGroup, RestartAnswersAtOnceAndEndsTheLoopForARelaunch) {
  build();
  auto answer = send(call("plugin:process|restart"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok) << body_of(answer);
  EXPECT_EQ(body_of(answer), Json(nullptr));
  platform.run_until([&] { return platform.loopEnds == 1; });
  EXPECT_EQ(platform.loopEnds, 1);
  EXPECT_TRUE(shell().relaunch_requested());
  EXPECT_EQ(shell().exit_code(), wickmere::kRelaunchExitCode);
}

TEST_F(ProcessGroup, ExitIsRefusedByThePermissionList) {
  build();
  auto answer = send(call("plugin:process|exit", {{"code", 3}}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(body_of(answer), "Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(platform.loopEnds, 0);
}

TEST_F(ProcessGroup, ExitEndsTheLoopWithItsCode) {
  struct Case {
    const char* name;
    Json arguments;
    std::optional<int> code;  // none: refused with a text naming `code`
  };
  const Case cases[] = {
      {"zero", {{"code", 0}}, 0},
      {"negative", {{"code", -1}}, -1},
      {"largest",
       {{"code", std::numeric_limits<std::int32_t>::max()}},
       std::numeric_limits<std::int32_t>::max()},
      {"smallest",
       {{"code", std::numeric_limits<std::int32_t>::min()}},
       std::numeric_limits<std::int32_t>::min()},
      {"beyond 32 bits", {{"code", 2147483648LL}}, std::nullopt},
      {"a fraction", {{"code", 1.5}}, std::nullopt},
      {"text", {{"code", "3"}}, std::nullopt},
      {"missing", Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    auto result = exit_with(c.arguments);
    if (c.code) {
      ASSERT_TRUE(result.has_value()) << result.error();
      platform.run_until([&] { return platform.loopEnds == 1; });
      EXPECT_EQ(shell().exit_code(), *c.code);
      EXPECT_FALSE(shell().relaunch_requested());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_NE(result.error().find("`code`"), std::string::npos) << result.error();
    }
    platform.loopEnds = 0;
  }
}

}  // namespace
}  // namespace kestrune
