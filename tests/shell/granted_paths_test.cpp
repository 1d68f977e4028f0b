/*
 * Checks that a granted file covers only its own path and a granted tree covers its root and
 * everything beneath, with repeated slashes and dot segments not changing the verdict.
 */
#include "shell/granted_paths.hpp"

#include <gtest/gtest.h>

namespace wickmere {
namespace {

TEST(GrantedPaths, AChosenFileIsItselfAndNothingElse) {
  GrantedPaths granted;
  // Glob characters are taken literally, so the grant matches its own name and not a.csv.
  granted.add_file("/home/ann/[ab]*.csv");
  EXPECT_TRUE(granted.covers("/home/ann/[ab]*.csv"));
  EXPECT_TRUE(granted.covers("/home//ann/./[ab]*.csv"));
  EXPECT_FALSE(granted.covers("/home/ann/a.csv"));
  EXPECT_FALSE(granted.covers("/home/ann/[ab]*.csv/x"));
  EXPECT_FALSE(granted.covers("/home/ann"));
}

TEST(GrantedPaths, ADroppedFolderCoversEverythingBeneathIt) {
  GrantedPaths granted;
  granted.add_tree("/data/drop/");
  EXPECT_TRUE(granted.covers("/data/drop"));
  EXPECT_TRUE(granted.covers("/data/drop/a/.hidden/b.csv"));
  // A sibling that merely shares the prefix is not beneath the tree.
  EXPECT_FALSE(granted.covers("/data/dropped/b.csv"));
  EXPECT_FALSE(granted.covers("/data"));
  // Climbing out again is not judged by the spelling.
  EXPECT_FALSE(granted.covers("/data/drop/../../etc/passwd"));
  // A trailing .. that leaves the tree is refused too.
  EXPECT_FALSE(granted.covers("/data/drop/.."));
}

}  // namespace
}  // namespace wickmere
