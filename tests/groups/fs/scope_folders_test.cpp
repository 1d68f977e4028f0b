/*
 * Checks scope_folders_from, which derives the named folders used by scope patterns from an
 * environment lookup, an application identifier and the executable's path. Folders it cannot
 * derive stay unset.
 */
#include "groups/fs/scope_folders.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kestrune::fs {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// Wraps the map as the lookup; a name missing from the map reads as unset.
ScopeFolders folders_with(const Environment& environment) {
  return scope_folders_from(
      [&](std::string_view name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      },
      "com.quorvane.kestrune", "/opt/kestrune/bin/kestrune");
}

TEST(ScopeFolders, FollowTheXdgSettingsAndFallBackToTheHomeFolder) {
  const auto plain = folders_with({{"HOME", "/home/ann"}});
  EXPECT_EQ(plain.folder("HOME"), std::filesystem::path("/home/ann"));
  EXPECT_EQ(plain.folder("APPDATA"), std::filesystem::path("/home/ann/.local/share/com.quorvane.kestrune"));
  EXPECT_EQ(plain.folder("APPCONFIG"), std::filesystem::path("/home/ann/.config/com.quorvane.kestrune"));
  EXPECT_EQ(plain.folder("APPCACHE"), std::filesystem::path("/home/ann/.cache/com.quorvane.kestrune"));
  EXPECT_EQ(plain.folder("TEMP"), std::filesystem::path("/tmp"));
  // EXE is the folder that holds the executable, not the executable itself.
  EXPECT_EQ(plain.folder("EXE"), std::filesystem::path("/opt/kestrune/bin"));
  // RUNTIME and DESKTOP are left unset when only HOME is known.
  EXPECT_FALSE(plain.folder("RUNTIME"));
  EXPECT_FALSE(plain.folder("DESKTOP"));

  // A relative setting is no setting.
  const auto set =
      folders_with({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "cfg"}});
  // The absolute XDG_DATA_HOME replaces HOME/.local/share. The relative XDG_CONFIG_HOME is
  // ignored, so CONFIG falls back to HOME/.config.
  EXPECT_EQ(set.folder("APPDATA"), std::filesystem::path("/data/com.quorvane.kestrune"));
  EXPECT_EQ(set.folder("CONFIG"), std::filesystem::path("/home/ann/.config"));

  // Without HOME, neither HOME nor the folders built on it are set.
  const auto homeless = folders_with({});
  EXPECT_FALSE(homeless.folder("HOME"));
  EXPECT_FALSE(homeless.folder("APPDATA"));
}

}  // namespace
}  // namespace kestrune::fs
