#include <gtest/gtest.h>

#include "context/command_authority.hpp"
#include "groups/dialog/dialog_group.hpp"
#include "groups/fs/fs_group.hpp"

namespace kestrune {
namespace {

// Every command that the permission list grants to the dialog and file groups has a handler,
// and the file group has no command beyond what the list grants.
TEST(GrantedCommands, EachHasAHandlerInItsGroup) {
  auto authority = make_command_authority();
  ASSERT_TRUE(authority) << authority.error();
  struct Case {
    std::string group;
    wickmere::CommandGroup built;
    std::vector<std::string> granted;
  };
  Case cases[] = {
      {"dialog", dialog_group(), {"message", "open", "save"}},
      {"fs", fs_group(), {"write_text_file"}},
  };
  for (auto& c : cases) {
    std::vector<std::string> granted;
    const std::string prefix = "plugin:" + c.group + "|";
    for (const auto& [key, grants] : authority->grantedCommands) {
      if (key.starts_with(prefix)) granted.push_back(key.substr(prefix.size()));
    }
    EXPECT_EQ(granted, c.granted) << c.group;
    std::vector<std::string> handled;
    for (const auto& [name, command] : c.built.commands) handled.push_back(name);
    EXPECT_EQ(handled, granted) << c.group;
  }
}

}  // namespace
}  // namespace kestrune
