/*
 * Checks the GroupRegistry that ShellBuilder fills: groups stay in registration order, a repeated
 * name replaces the earlier group and moves it to the end, and lookup is by name. Also checks the
 * naming rules, where core and wickmere are refused only as exact bytes and each command name may
 * appear once per group. Building a group that breaks either rule ends the process with a
 * fatal-stop report.
 */
#include "shell/group_registry.hpp"

#include <gtest/gtest.h>

#include "groups/dialog/dialog_group.hpp"
#include "groups/fs/fs_group.hpp"
#include "groups/process/process_group.hpp"
#include "groups/store/store_group.hpp"
#include "groups/updater/updater_group.hpp"
#include "shell/fatal_stop.hpp"
#include "shell/shell.hpp"

namespace wickmere {
namespace {

// Collects the group names in registry order so that whole orders can be compared at once.
std::vector<std::string> names(const GroupRegistry& registry) {
  std::vector<std::string> out;
  for (const auto& group : registry.groups()) out.push_back(group.name);
  return out;
}

TEST(GroupRegistry, KeepsTheApplicationsFiveGroupsInRegistrationOrder) {
  ShellBuilder builder("k", "s");
  builder.add_group(kestrune::store_group())
      .add_group(kestrune::dialog_group())
      .add_group(kestrune::fs_group())
      .add_group(kestrune::updater_group())
      .add_group(kestrune::process_group());
  EXPECT_EQ(names(builder.groups()),
            (std::vector<std::string>{"store", "dialog", "fs", "updater", "process"}));
  const CommandGroup* dialog = builder.groups().find("dialog");
  ASSERT_NE(dialog, nullptr);
  // The dialog group carries an init script for the main frame only, and its text refers to
  // window.confirm.
  ASSERT_TRUE(dialog->initScript.has_value());
  EXPECT_TRUE(dialog->initScript->mainFrameOnly);
  EXPECT_NE(dialog->initScript->text.find("window.confirm"), std::string::npos);
}

TEST(GroupRegistry, ARepeatedNameReplacesTheEarlierGroupAtTheEnd) {
  GroupRegistry registry;
  for (auto name : {"store", "dialog", "fs"}) registry.add(make_group<NoState>(name, {}).build());
  // Adding store again drops the empty store and appends the new one, so the order becomes dialog,
  // fs, store and lookup finds the version with get.
  registry.add(make_group<NoState>("store", {{"get", [](NoState&, CommandCall&) -> CommandResult { return Json(1); }}})
                   .build());
  EXPECT_EQ(names(registry), (std::vector<std::string>{"dialog", "fs", "store"}));
  EXPECT_TRUE(registry.find("store")->commands.contains("get"));
  EXPECT_FALSE(registry.find("dialog")->commands.contains("get"));
  // Looking up a name never added gives nullptr.
  EXPECT_EQ(registry.find("tray"), nullptr);
}

TEST(GroupRegistry, ReservedNamesAreRefusedByteForByte) {
  EXPECT_FALSE(check_group_name("core").has_value());
  EXPECT_FALSE(check_group_name("wickmere").has_value());
  // Only the exact bytes are reserved: letter-case changes, an added space, a shorter prefix and
  // even the empty name all pass.
  for (auto allowed : {"Core", "core ", "cor", "Wickmere", "store", ""}) {
    EXPECT_TRUE(check_group_name(allowed).has_value()) << allowed;
  }
}

TEST(GroupRegistry, ACommandNameGivenTwiceInOneGroupIsRefused) {
  EXPECT_TRUE(check_command_names("store", {"get", "set"}).has_value());
  auto twice = check_command_names("store", {"get", "set", "get"});
  ASSERT_FALSE(twice.has_value());
  // The error names the repeated command and its group.
  EXPECT_EQ(twice.error(), "the command \"get\" is given twice in the command group \"store\"");
}

TEST(GroupRegistryDeathTest, BuildingAGroupNamedCoreStopsWithTheValidPluginReport) {
  // build itself runs the name check, so the stop happens at build and the report's location lies
  // in command_group.cpp after the valid plugin prefix.
  EXPECT_EXIT(make_group<NoState>("core", {}).build(), ::testing::ExitedWithCode(kFatalExitStatus),
              "thread '.*' stopped at shell/command_group.cpp:[0-9]+:[0-9]+: valid plugin: .*\"core\"");
}

TEST(GroupRegistryDeathTest, AGroupWithACommandGivenTwiceStopsTheStart) {
  auto answer = [](NoState&, CommandCall&) -> CommandResult { return Json(1); };
  // The duplicate check also runs at build time and stops the process with the same valid plugin
  // prefix.
  EXPECT_EXIT(make_group<NoState>("store", {{"get", answer}, {"get", answer}}).build(),
              ::testing::ExitedWithCode(kFatalExitStatus), "valid plugin: the command \"get\" is given twice");
}

}  // namespace
}  // namespace wickmere
