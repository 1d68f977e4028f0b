// Where the store's file lives: the XDG data folder rule and the resolving of the page's path.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "groups/store/data_folder.hpp"

namespace kestrune::store {
namespace {

constexpr std::string_view kIdentifier = "com.quorvane.kestrune";

// Builds sources from a fixed map and account home, so these cases never read the real
// environment. The std::less<> comparator lets find take the string_view without making a string.
DataFolderSources sources(std::map<std::string, std::string, std::less<>> environment,
                          std::optional<std::string> accountHome) {
  return {[environment](std::string_view name) -> std::optional<std::string> {
            auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
          },
          [accountHome] { return accountHome; }};
}

// The cases encode these rules. XDG_DATA_HOME counts only when it is set, non-empty and absolute.
// Otherwise the folder is HOME/.local/share. An empty or unset HOME falls back to the account's
// home. A relative HOME is used unchanged. With no usable home, and no absolute XDG_DATA_HOME, the
// answer is kNoHomeFolder.
TEST(DataFolder, FollowsTheXdgRuleWithTheHomeFolderAsFallback) {
  const struct {
    std::string_view name;
    std::map<std::string, std::string, std::less<>> environment;
    std::optional<std::string> accountHome;
    std::string_view folder;  // empty: no home folder
  } cases[] = {
      {"HOME alone", {{"HOME", "/home/ann"}}, "/home/acct", "/home/ann/.local/share/com.quorvane.kestrune"},
      {"XDG_DATA_HOME absolute",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/ann"}},
       "/home/acct",
       "/data/ann/com.quorvane.kestrune"},
      {"XDG_DATA_HOME empty",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}},
       "/home/acct",
       "/home/ann/.local/share/com.quorvane.kestrune"},
      {"XDG_DATA_HOME relative is not set",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}},
       "/home/acct",
       "/home/ann/.local/share/com.quorvane.kestrune"},
      {"HOME empty: the account's home",
       {{"HOME", ""}},
       "/home/acct",
       "/home/acct/.local/share/com.quorvane.kestrune"},
      {"HOME unset: the account's home", {}, "/home/acct", "/home/acct/.local/share/com.quorvane.kestrune"},
      {"HOME relative is taken as it is",
       {{"HOME", "rel/home"}},
       "/home/acct",
       "rel/home/.local/share/com.quorvane.kestrune"},
      {"XDG_DATA_HOME without any home",
       {{"XDG_DATA_HOME", "/data"}},
       std::nullopt,
       "/data/com.quorvane.kestrune"},
      {"no home at all", {{"HOME", ""}}, std::nullopt, ""},
      {"an account entry without a folder", {}, "", ""},
  };
  // There is no SCOPED_TRACE here, so each assertion streams the case name itself to identify a
  // failure.
  for (const auto& c : cases) {
    auto folder = application_data_folder(sources(c.environment, c.accountHome), kIdentifier);
    if (c.folder.empty()) {
      ASSERT_FALSE(folder.has_value()) << c.name;
      EXPECT_EQ(folder.error(), kNoHomeFolder) << c.name;
    } else {
      ASSERT_TRUE(folder.has_value()) << c.name;
      EXPECT_EQ(folder->native(), c.folder) << c.name;
    }
  }
}

// Relative paths are joined to the data folder, and absolute ones must lie inside it after lexical
// normalising. Containment is by whole path components, so "kestrune2" is outside. Paths that
// reduce to the folder itself, such as ".", "" and "sub/..", are refused. A leading "/../.."
// collapses at the root, so that absolute path lands back inside.
TEST(DataFolder, StorePathsResolveInsideTheDataFolderAndNowhereElse) {
  const std::filesystem::path data = "/home/ann/.local/share/com.quorvane.kestrune";
  const std::string inside = "/home/ann/.local/share/com.quorvane.kestrune/";
  const struct {
    std::string_view requested;
    std::string_view resolved;  // empty: refused
  } cases[] = {
      {"inventory.json", "inventory.json"},
      {"./inventory.json", "inventory.json"},
      {"sub//inventory.json", "sub/inventory.json"},
      {"sub/../inventory.json", "inventory.json"},
      {"/home/ann/.local/share/com.quorvane.kestrune/inventory.json", "inventory.json"},
      {"/home/ann/.local/share/com.quorvane.kestrune/./a/../inventory.json", "inventory.json"},
      {"../elsewhere.json", ""},
      {"sub/../../../../.bash_aliases", ""},
      {"../com.quorvane.kestrune.other/inventory.json", ""},
      {"/home/ann/.bash_aliases", ""},
      {"/home/ann/.local/share/com.quorvane.kestrune/../x.json", ""},
      {"/home/ann/.local/share/com.quorvane.kestrune2/x.json", ""},
      {"/tmp/x/inventory.json", ""},
      {"/../../home/ann/.local/share/com.quorvane.kestrune/inventory.json", "inventory.json"},
      {".", ""},
      {"", ""},
      {"sub/..", ""},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_store_path(c.requested, data);
    if (c.resolved.empty()) {
      // The streamed text is built only when the assertion fails, which is when a value is
      // present, so dereferencing resolved there is sound.
      ASSERT_FALSE(resolved.has_value()) << c.requested << " gave " << resolved->native();
      // The refusal quotes the requested path exactly as given, followed by the data folder.
      EXPECT_EQ(resolved.error(), "the store path \"" + std::string(c.requested) +
                                      "\" is outside the application's data folder " + data.native());
    } else {
      // Likewise, error() is read only when the assertion fails, which is when no value is
      // present.
      ASSERT_TRUE(resolved.has_value()) << c.requested << ": " << resolved.error();
      EXPECT_EQ(resolved->native(), inside + std::string(c.resolved)) << c.requested;
    }
  }
}

// The sources are made before setenv, so a correct result shows the environment is read at each
// call, not copied once. The account check assumes the running user has an entry with an absolute
// home.
TEST(DataFolder, TheProcessSourcesReadTheEnvironmentAndTheAccountEntry) {
  auto own = process_data_folder_sources();
  ::setenv("KESTRUNE_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(own.environment("KESTRUNE_TEST_VARIABLE"), "value");
  ::unsetenv("KESTRUNE_TEST_VARIABLE");
  EXPECT_EQ(own.environment("KESTRUNE_TEST_VARIABLE"), std::nullopt);
  auto home = own.accountHome();
  ASSERT_TRUE(home.has_value());
  EXPECT_TRUE(std::filesystem::path(*home).is_absolute()) << *home;
}

}  // namespace
}  // namespace kestrune::store
