// What the groups are told, and when: ready after the set-up, exit when the loop ends; and the
// requests that end the loop.
#include <gtest/gtest.h>

#include <future>

#include "shell/shell_fixture.hpp"

namespace wickmere::testing {
namespace {

TEST_F(ShellFixture, GroupsHearReadyAndExitInRegistrationOrder) {
  std::vector<std::string> heard;
  auto listener = [&](std::string name) {
    return make_group<NoState>(name, {})
        .on_event([&heard, name](NoState&, GroupServices&, const AppEvent& event) {
          heard.push_back(name + (event.kind == AppEventKind::Ready ? ":ready" : ":exit"));
        })
        .build();
  };
  build({listener("store"), listener("fs")});
  ASSERT_TRUE(shell().finish_setup().has_value());
  shell().exit_hooks();
  EXPECT_EQ(heard, (std::vector<std::string>{"store:ready", "fs:ready", "store:exit", "fs:exit"}));
  EXPECT_FALSE(shell().tasks_left_behind());
}

// Regression: the end of the loop waited for every task without a limit, so one stuck in a
// system call kept the program from ever ending. The stuck task here ends only when released.
TEST_F(ShellFixture, QuittingLeavesATaskStuckPastItsLimitBehindAndRunsTheExitHooks) {
  bool exitHeard = false;
  build({make_group<NoState>("store", {})
             .on_event([&](NoState&, GroupServices&, const AppEvent& event) {
               if (event.kind == AppEventKind::Exit) exitHeard = true;
             })
             .build()});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  shell().spawn([&started, released] {
    started.set_value();
    released.wait();
  });
  started.get_future().wait();
  shell().exit_hooks(QuitLimits{std::chrono::milliseconds(50), std::chrono::hours(1)});
  EXPECT_TRUE(exitHeard);
  EXPECT_TRUE(shell().tasks_left_behind());
  release.set_value();
}

TEST_F(ShellFixture, AFailingSetUpHookFailsTheBuildWithItsText) {
  ShellBuilder builder(std::string(kTestKey), "");
  builder.add_group(make_group<NoState>("updater", {})
                        .setup([](NoState&, GroupServices&) -> std::expected<void, std::string> {
                          return std::unexpected(std::string("no endpoints"));
                        })
                        .build());
  auto context = kestrune::build_context(std::unique_ptr<kestrune::EmbeddedAssets>{});
  ASSERT_TRUE(context.has_value());
  auto shell = std::move(builder).build(std::move(*context));
  ASSERT_FALSE(shell.has_value());
  EXPECT_EQ(shell.error(), "the set-up of the command group \"updater\" failed: no endpoints");
}

TEST_F(ShellFixture, ExitAndRelaunchRequestsEndTheLoopOnTheMainThread) {
  build();
  std::thread([&] { shell().request_exit(3); }).join();
  EXPECT_EQ(platform.loopEnds, 0);
  platform.run_until([&] { return platform.loopEnds == 1; });
  EXPECT_EQ(shell().exit_code(), 3);
  EXPECT_FALSE(shell().relaunch_requested());

  shell().request_relaunch([] { return std::filesystem::path(); });
  platform.run_until([&] { return platform.loopEnds == 2; });
  EXPECT_TRUE(shell().relaunch_requested());
  EXPECT_EQ(shell().exit_code(), kRelaunchExitCode);
  // Once the program to start has been asked for, this process ends as a normal exit.
  EXPECT_TRUE(shell().relaunch_program().has_value());
  EXPECT_EQ(shell().exit_code(), 0);
}

TEST_F(ShellFixture, GroupsHearOfFilesDroppedOnAWindow) {
  std::vector<std::filesystem::path> dropped;
  std::string window;
  build({make_group<NoState>("fs", {})
             .on_event([&](NoState&, GroupServices&, const AppEvent& event) {
               if (event.kind != AppEventKind::FilesDropped) return;
               window = event.windowLabel;
               dropped = event.paths;
             })
             .build()});
  shell().files_dropped("main", {"/tmp/a.csv", "/tmp/folder"});
  EXPECT_EQ(window, "main");
  EXPECT_EQ(dropped, (std::vector<std::filesystem::path>{"/tmp/a.csv", "/tmp/folder"}));
}

}  // namespace
}  // namespace wickmere::testing
