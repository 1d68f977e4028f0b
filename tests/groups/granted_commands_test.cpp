// The five command groups as the application builds them, against the permission list it
// grants: a granted command without a handler would answer "not found" to a page that was
// promised it, and a handler nobody granted is either refused on purpose or a forgotten grant.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "context/command_authority.hpp"
#include "groups/dialog/dialog_group.hpp"
#include "groups/fs/fs_group.hpp"
#include "groups/process/process_group.hpp"
#include "groups/store/store_group.hpp"
#include "groups/updater/updater_group.hpp"

namespace kestrune {
namespace {

using Names = std::set<std::string>;

TEST(GrantedCommands, EveryGrantedCommandHasAHandlerAndEveryHandlerIsGrantedOrRefused) {
  auto authority = make_command_authority();
  ASSERT_TRUE(authority) << authority.error();
  struct Case {
    std::string name;
    wickmere::CommandGroup built;
    // Handlers the permission list leaves out on purpose: the page never calls them.
    Names refused;
  };
  Case cases[] = {
      {"store", store_group(), {}},
      {"dialog", dialog_group(), {}},
      {"fs", fs_group(), {}},
      {"updater", updater_group(), {}},
      {"process", process_group(), {"exit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.name, c.name);
    const std::string prefix = "plugin:" + c.name + "|";
    Names granted;
    for (const auto& [key, grants] : authority->grantedCommands) {
      if (key.starts_with(prefix)) granted.insert(key.substr(prefix.size()));
    }
    EXPECT_FALSE(granted.empty());
    Names handled;
    for (const auto& [name, command] : c.built.commands) handled.insert(name);

    for (const std::string& name : granted) {
      EXPECT_TRUE(handled.contains(name)) << "granted but not handled: " << name;
      EXPECT_FALSE(c.refused.contains(name)) << "listed as refused but granted: " << name;
    }
    for (const std::string& name : handled) {
      EXPECT_TRUE(granted.contains(name) || c.refused.contains(name))
          << "handled but neither granted nor refused: " << name;
    }
    for (const std::string& name : c.refused) {
      EXPECT_TRUE(handled.contains(name)) << "refused but not handled: " << name;
    }
  }
}

}  // namespace
}  // namespace kestrune
