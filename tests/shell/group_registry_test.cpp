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

std::vector<std::string> names(const GroupRegistry& registry) {
  std::vector<std::string> out;
  for (const auto& group : registry.groups()) out.push_back(group.name);
  return out;
}

TEST(GroupRegistry, KeepsTheApplicationsFiveGroupsInRegistrationOrder) {
  ShellBuilder builder("k", "s");
  builder.add_group(kestrune::store_group().build())
      .add_group(kestrune::dialog_group().build())
      .add_group(kestrune::fs_group().build())
      .add_group(kestrune::updater_group().build())
      .add_group(kestrune::process_group().build());
  EXPECT_EQ(names(builder.groups()),
            (std::vector<std::string>{"store", "dialog", "fs", "updater", "process"}));
  const CommandGroup* dialog = builder.groups().find("dialog");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->initScript.has_value());
  EXPECT_TRUE(dialog->initScript->mainFrameOnly);
  EXPECT_NE(dialog->initScript->text.find("window.confirm"), std::string::npos);
}

TEST(GroupRegistry, ARepeatedNameReplacesTheEarlierGroupAtTheEnd) {
  GroupRegistry registry;
  for (auto name : {"store", "dialog", "fs"}) registry.add(GroupBuilder(name).build());
  registry.add(
      GroupBuilder("store").command("get", [](CommandCall&) -> CommandResult { return Json(1); }).build());
  EXPECT_EQ(names(registry), (std::vector<std::string>{"dialog", "fs", "store"}));
  EXPECT_TRUE(registry.has_command("store", "get"));
  EXPECT_FALSE(registry.has_command("dialog", "get"));
  EXPECT_FALSE(registry.has_group("tray"));
}

TEST(GroupRegistry, ReservedNamesAreRefusedByteForByte) {
  EXPECT_FALSE(check_group_name("core").has_value());
  EXPECT_FALSE(check_group_name("wickmere").has_value());
  for (auto allowed : {"Core", "core ", "cor", "Wickmere", "store", ""}) {
    EXPECT_TRUE(check_group_name(allowed).has_value()) << allowed;
  }
}

TEST(GroupRegistryDeathTest, BuildingAGroupNamedCoreStopsWithTheValidPluginReport) {
  EXPECT_EXIT(GroupBuilder("core").build(), ::testing::ExitedWithCode(kFatalExitStatus),
              "thread '.*' stopped at shell/command_group.cpp:[0-9]+:[0-9]+: valid plugin: .*\"core\"");
}

}  // namespace
}  // namespace wickmere
