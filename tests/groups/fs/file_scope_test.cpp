/*
 * Checks FileScope, which holds allowed and refused path patterns expanded against named folders,
 * and scope_permits, which decides a path from a group scope, a command scope and a flag for a
 * path the user handed over. Entries go in through add, which returns an error for an entry of the
 * wrong form or bad syntax.
 */
#include "groups/fs/file_scope.hpp"

#include <gtest/gtest.h>

namespace kestrune::fs {
namespace {

using nlohmann::json;

// Only HOME is set, so any other folder variable has no folder.
ScopeFolders home_only() {
  ScopeFolders folders;
  folders.set("HOME", "/home/ann");
  return folders;
}

TEST(FileScope, ARefusalWinsOverEveryAllowance) {
  FileScope group;
  ASSERT_TRUE(group.add({json{{"path", "$HOME/**"}}}, {json{{"path", "$HOME/private/**"}}}, home_only()));
  const FileScope none;

  EXPECT_TRUE(scope_permits("/home/ann/a.csv", group, none, false));
  EXPECT_FALSE(scope_permits("/home/ann/private/a.csv", group, none, false));
  // A path the user handed over is still refused where a scope refuses it.
  EXPECT_FALSE(scope_permits("/home/ann/private/a.csv", group, none, true));
  // With two empty scopes, only the handed-over flag lets a path through. Without the flag, the
  // group scope must allow it.
  EXPECT_TRUE(scope_permits("/elsewhere/a.csv", none, none, true));
  EXPECT_FALSE(scope_permits("/elsewhere/a.csv", group, none, false));

  FileScope command;
  ASSERT_TRUE(
      command.add({json{{"path", "/elsewhere/*"}}}, {json{{"path", "/home/ann/a.csv"}}}, home_only()));
  EXPECT_TRUE(scope_permits("/elsewhere/a.csv", group, command, false));
  EXPECT_FALSE(scope_permits("/home/ann/a.csv", group, command, false));
}

TEST(FileScope, EntriesOfAnotherFormAreErrorsAndUnknownFoldersAreLeftOut) {
  FileScope scope;
  // A variable with no folder is not an error; that entry is left out and matches nothing.
  EXPECT_TRUE(scope.add({json{{"path", "$DESKTOP/*"}}}, {}, home_only()));
  EXPECT_FALSE(scope.allows("/home/ann/Desktop/a.csv"));

  auto wrong = scope.add({json("/tmp/*")}, {}, home_only());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "a file scope entry must be an object with a text \"path\", not \"/tmp/*\"");
  EXPECT_FALSE(scope.add({}, {json{{"path", "/tmp/[a"}}}, home_only()));
}

}  // namespace
}  // namespace kestrune::fs
