/*
 * Checks the command authority that make_command_authority builds from the permission manifests:
 * the granted keys are recomputed from the manifests alone and compared, and every grant must be
 * for the local page in the window "main". Further tests drive the lower pieces on hand-built
 * data: grant_local_commands with a bad window pattern, allowed_command_insert replacing a key's
 * list, and resolve_command_access filtering grants by window, webview and origin with refusals
 * winning. decide_call, the step that takes a call's key and site, is checked last: it either
 * names the group and command the call routes to or returns the "not allowed by ACL" text.
 */
#include "context/command_authority.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Built once on first use and shared by the tests; a build failure is thrown with its message,
// failing the first test that asks for it.
const CommandAuthority& authority() {
  static const CommandAuthority built = [] {
    auto made = make_command_authority();
    if (!made) throw std::runtime_error(made.error());
    return std::move(*made);
  }();
  return built;
}

// Works out, from the manifests alone, what the application's grants come to: the default
// group of "core" through the nine core defaults, the dialog, store and updater defaults, and
// the two single permissions of the file and process groups.
std::set<std::string> commands_granted_by_the_manifests(const ManifestMap& manifests,
                                                        std::size_t& coreCount) {
  // An ordered set, so the in-order comparison with the granted map further on needs that map to
  // iterate its keys in the same sorted order.
  std::set<std::string> keys;
  // Looks up the manifest and rule with at, which throws if either is missing; each rule used must
  // allow commands only, with no denials and no scope; "core:" is dropped from the key, so
  // manifest "core:tray" allowing "new" yields "plugin:tray|new".
  const auto add_rule_commands = [&](const std::string& manifestName, const std::string& ruleId) {
    const PermissionManifest& manifest = manifests.at(manifestName);
    const PermissionRule& rule = manifest.permissionRules.at(ruleId);
    EXPECT_THAT(rule.denyCommands, IsEmpty()) << manifestName << " " << ruleId;
    EXPECT_FALSE(rule.scopeAllow) << manifestName << " " << ruleId;
    const std::string group = manifestName.starts_with("core:") ? manifestName.substr(5) : manifestName;
    for (const std::string& command : rule.allowCommands) keys.insert("plugin:" + group + "|" + command);
  };
  // Members of the core default set are named like "core:window:default"; cutting at the last
  // ":default" gives the manifest name, whose own default set is then expanded.
  for (const std::string& member : manifests.at("core").defaultSet->memberIds) {
    const std::string name = member.substr(0, member.rfind(":default"));
    for (const std::string& ruleId : manifests.at(name).defaultSet->memberIds)
      add_rule_commands(name, ruleId);
  }
  // Counted after the core defaults and before the other groups are added, so it covers only the
  // core commands.
  coreCount = keys.size();
  for (const char* name : {"dialog", "store", "updater"}) {
    for (const std::string& ruleId : manifests.at(name).defaultSet->memberIds)
      add_rule_commands(name, ruleId);
  }
  // From these two groups only one permission each is granted, not their default sets.
  add_rule_commands("fs", "allow-write-text-file");
  add_rule_commands("process", "allow-restart");
  return keys;
}

TEST(CommandAuthority, GrantsExactlyWhatTheManifestsResolveTo) {
  std::size_t coreCount = 0;
  const std::set<std::string> expected = commands_granted_by_the_manifests(authority().manifests, coreCount);
  EXPECT_EQ(coreCount, 92u);
  EXPECT_EQ(expected.size(), 115u);

  std::vector<std::string> granted;
  for (const auto& [key, grants] : authority().grantedCommands) granted.push_back(key);
  // ElementsAreArray compares in order, so both maps and their order must agree.
  EXPECT_THAT(granted, ElementsAreArray(expected));

  // These commands exist in the groups but lie outside the granted permissions.
  EXPECT_FALSE(expected.contains("plugin:webview|create_webview"));
  EXPECT_FALSE(expected.contains("plugin:window|close"));
  EXPECT_FALSE(expected.contains("plugin:process|exit"));
  EXPECT_FALSE(expected.contains("plugin:dialog|confirm"));
}

// Each granted key holds exactly one grant: local origin, one window pattern "main", no webview
// patterns and no scope key.
TEST(CommandAuthority, EveryGrantIsTheLocalMainWindowAndNothingElse) {
  const CommandAuthority& a = authority();
  EXPECT_EQ(a.manifests.size(), 15u);
  EXPECT_EQ(a.grantedCommands.size(), 115u);
  for (const auto& [key, grants] : a.grantedCommands) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const CommandGrant& grant = grants.front();
    EXPECT_TRUE(grant.executionOrigin.local) << key;
    ASSERT_EQ(grant.windowPatterns.size(), 1u) << key;
    EXPECT_EQ(grant.windowPatterns.front().text(), "main") << key;
    EXPECT_THAT(grant.webviewPatterns, IsEmpty()) << key;
    EXPECT_FALSE(grant.scopeKey) << key;
  }
  EXPECT_THAT(a.refusedCommands, IsEmpty());
  EXPECT_THAT(a.commandScopeValues, IsEmpty());
  EXPECT_THAT(a.groupScopeValues, IsEmpty());
  EXPECT_THAT(a.commandScopeCaches, IsEmpty());
  // The group scope cache is reached only through with_entries, which passes the entries to the
  // callback and returns its result.
  EXPECT_TRUE(a.groupScopeCache.with_entries([](const auto& entries) { return entries.empty(); }));
  EXPECT_FALSE(a.appCommandsChecked);
}

// The error names the pattern in quotes and the position of the '[' counted from zero, index 2 in
// "ma[in".
TEST(CommandAuthority, AWindowPatternThatDoesNotCompileIsReportedWithItsPosition) {
  const std::string_view keys[] = {"plugin:store|set"};
  auto granted = grant_local_commands(keys, "ma[in");
  ASSERT_FALSE(granted);
  EXPECT_THAT(granted.error(), HasSubstr("\"ma[in\""));
  EXPECT_THAT(granted.error(), HasSubstr("position 2"));
  EXPECT_THAT(granted.error(), HasSubstr("unclosed character set"));
}

// Inserting a new key returns nothing; inserting over an existing key returns the list it held,
// and the new list replaces it whole rather than merging, so the key then holds two grants.
TEST(CommandAuthority, InsertHandsBackTheListTheKeyHeld) {
  GrantMap map;
  CommandGrant first;
  first.scopeKey = 1;
  CommandGrant second;
  second.scopeKey = 2;
  EXPECT_FALSE(allowed_command_insert(map, "plugin:store|set", {first}));
  auto displaced = allowed_command_insert(map, "plugin:store|set", {second, second});
  ASSERT_TRUE(displaced);
  ASSERT_EQ(displaced->size(), 1u);
  EXPECT_EQ(displaced->front().scopeKey, 1u);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("plugin:store|set").size(), 2u);
}

// An empty label adds no pattern of that kind; the scope key serves only as a tag that identifies
// which grants a resolution kept. The patterns passed are all valid, so glob_pattern_new's result
// is used directly.
CommandGrant grant_for(std::string_view window, std::string_view webview, std::uint64_t tag) {
  CommandGrant grant;
  if (!window.empty()) grant.windowPatterns.push_back(*glob_pattern_new(window));
  if (!webview.empty()) grant.webviewPatterns.push_back(*glob_pattern_new(webview));
  grant.scopeKey = tag;
  return grant;
}

// Matches any window, but only calls from a remote address that matches url.
CommandGrant remote_grant(std::string_view url, std::uint64_t tag) {
  CommandGrant grant = grant_for("*", "", tag);
  grant.executionOrigin.local = false;
  grant.executionOrigin.remoteUrlPattern = std::string(url);
  grant.executionOrigin.remoteUrl = *glob_pattern_new(url);
  return grant;
}

TEST(ResolveCommandAccess, KeepsTheMatchingGrantsInOrderAndLetsRefusalsWin) {
  CommandAuthority a;
  allowed_command_insert(a.grantedCommands, "plugin:g|c",
                         {grant_for("main", "", 1), grant_for("", "view-*", 2), grant_for("other", "", 3),
                          grant_for("ma*", "", 4), remote_grant("https://shop.example/*", 5)});
  allowed_command_insert(a.grantedCommands, "plugin:g|refused", {grant_for("*", "", 6)});
  allowed_command_insert(a.refusedCommands, "plugin:g|refused", {grant_for("nothing-matches", "", 7)});
  allowed_command_insert(a.grantedCommands, "plugin:g|remote-refused",
                         {grant_for("*", "", 8), remote_grant("https://shop.example/*", 9)});
  allowed_command_insert(a.refusedCommands, "plugin:g|remote-refused",
                         {remote_grant("https://shop.example/*", 10)});

  // A default CallOrigin is local; the other two are remote addresses, one matching the shop
  // pattern and one not.
  const CallOrigin local{};
  const CallOrigin shop{false, "https://shop.example/page"};
  const CallOrigin elsewhere{false, "https://elsewhere.example/page"};
  const auto tags = [&](std::string_view key, std::string_view window, std::string_view webview,
                        const CallOrigin& origin) {
    std::vector<std::uint64_t> result;
    // Returns the grants kept for the key, window, webview and origin, or nothing when none apply.
    auto grants = resolve_command_access(a, key, window, webview, origin);
    if (!grants) return result;
    // A resolution that returns grants never returns an empty list.
    EXPECT_FALSE(grants->empty());
    for (const CommandGrant& g : *grants) result.push_back(*g.scopeKey);
    return result;
  };

  // A grant passes if its window pattern matches the window or its webview pattern matches the
  // webview: "main" meets grants 1 and 4, and webview "main" is not "view-*".
  EXPECT_THAT(tags("plugin:g|c", "main", "main", local), ElementsAre(1, 4));
  // "mail" fails grant 1 but meets "ma*", and webview "view-1" meets grant 2, so the kept order is
  // 2 then 4, the order of insertion.
  EXPECT_THAT(tags("plugin:g|c", "mail", "view-1", local), ElementsAre(2, 4));
  // Matching is case-sensitive.
  EXPECT_THAT(tags("plugin:g|c", "Main", "main", local), IsEmpty());
  // A remote origin keeps only the remote grant whose address pattern matches; local grants never
  // apply to it.
  EXPECT_THAT(tags("plugin:g|c", "main", "main", shop), ElementsAre(5));
  EXPECT_THAT(tags("plugin:g|c", "main", "main", elsewhere), IsEmpty());
  EXPECT_THAT(tags("plugin:g|unknown", "main", "main", local), IsEmpty());
  // A refusal applies to its origin whatever the window; local and remote are apart.
  EXPECT_THAT(tags("plugin:g|refused", "main", "main", local), IsEmpty());
  // The refusal here is remote, so the local grant 8 survives while the remote grant 9 is refused
  // below.
  EXPECT_THAT(tags("plugin:g|remote-refused", "main", "main", local), ElementsAre(8));
  EXPECT_THAT(tags("plugin:g|remote-refused", "main", "main", shop), IsEmpty());
}

// A case with an empty name continues the group named by the case before it.
struct CallCase {
  const char* name;
  std::string_view key;
  std::string_view window;
  CallOrigin origin;
  // Either the refusal text or, for an accepted call, "group|command" of the route (an empty
  // group for the application's own commands).
  std::string expected;
};

// Default origin is local; the second is a remote address that no grant covers.
const CallOrigin kLocal{};
const CallOrigin kRemote{false, "https://attacker.example/"};

TEST(DecideCall, RefusalsAndRoutes) {
  const CallCase cases[] = {
      {"the page's own calls", "plugin:store|set", "main", kLocal, "store|set"},
      {"", "plugin:store|load", "main", kLocal, "store|load"},
      {"", "plugin:dialog|message", "main", kLocal, "dialog|message"},
      {"", "plugin:dialog|save", "main", kLocal, "dialog|save"},
      {"", "plugin:fs|write_text_file", "main", kLocal, "fs|write_text_file"},
      {"", "plugin:updater|download_and_install", "main", kLocal, "updater|download_and_install"},
      {"", "plugin:process|restart", "main", kLocal, "process|restart"},
      {"commands the groups have but the application does not grant", "plugin:dialog|confirm", "main", kLocal,
       "Command plugin:dialog|confirm not allowed by ACL"},
      {"", "plugin:process|exit", "main", kLocal, "Command plugin:process|exit not allowed by ACL"},
      {"", "plugin:fs|read_text_file", "main", kLocal, "Command plugin:fs|read_text_file not allowed by ACL"},
      {"", "plugin:fs|write_file", "main", kLocal, "Command plugin:fs|write_file not allowed by ACL"},
      {"granted keys route whether or not a group is there to take them", "plugin:tray|new", "main", kLocal,
       "tray|new"},
      {"", "plugin:window|scene_identifier", "main", kLocal,
       "window|scene_identifier"},
      {"the full key is looked up, never its pieces", "plugin:store", "main", kLocal,
       "Command plugin:store not allowed by ACL"},
      {"", "plugin:store|set|x", "main", kLocal, "Command plugin:store|set|x not allowed by ACL"},
      {"", "plugin:store|set ", "main", kLocal, "Command plugin:store|set  not allowed by ACL"},
      {"", "plugin:|", "main", kLocal, "Command plugin:| not allowed by ACL"},
      {"", "plugin:", "main", kLocal, "Command plugin: not allowed by ACL"},
      {"only the window labelled exactly main", "plugin:store|set", "Main", kLocal,
       "Command plugin:store|set not allowed by ACL"},
      {"", "plugin:store|set", "main ", kLocal, "Command plugin:store|set not allowed by ACL"},
      {"", "plugin:store|set", "main2", kLocal, "Command plugin:store|set not allowed by ACL"},
      {"", "plugin:store|set", "", kLocal, "Command plugin:store|set not allowed by ACL"},
      {"remote pages get nothing", "plugin:store|set", "main", kRemote,
       "Command plugin:store|set not allowed by ACL"},
      {"", "bare_command", "main", kRemote, "Command bare_command not allowed by ACL"},
      {"", "Plugin:store|set", "main", kRemote, "Command Plugin:store|set not allowed by ACL"},
      {"the channel-data fetch needs no grant", "plugin:channel|fetch", "main", kRemote, "channel|fetch"},
      {"", "plugin:channel|fetch", "main", kLocal, "channel|fetch"},
      {"", "plugin:channel|fetch", "other", kLocal, "channel|fetch"},
      {"only the exact fetch key is exempt", "plugin:channel|fetch|x", "main", kLocal,
       "Command plugin:channel|fetch|x not allowed by ACL"},
      {"local application commands are not tested", "bare_command", "main", kLocal,
       "|bare_command"},
      {"", "Plugin:store|set", "main", kLocal, "|Plugin:store|set"},
      {"", "", "main", kLocal, "|"},
  };
  for (const CallCase& c : cases) {
    // The same label is used as both window and webview.
    const CallSite site{c.window, c.window, c.origin};
    auto decided = decide_call(authority(), c.key, site);
    // Success prints the route as "group|command", so an application command with its empty group
    // shows as "|bare_command".
    const std::string got = decided ? decided->group + "|" + decided->command : decided.error();
    EXPECT_EQ(got, c.expected) << c.name << " [" << c.key << "]";
  }
}

// Every granted key under the tray group routes to group "tray"; there are twelve of them.
TEST(DecideCall, EveryGrantedTrayKeyPassesTheList) {
  std::size_t trayKeys = 0;
  for (const auto& [key, grants] : authority().grantedCommands) {
    if (!key.starts_with("plugin:tray|")) continue;
    ++trayKeys;
    auto decided = decide_call(authority(), key, CallSite{"main", "main", kLocal});
    ASSERT_TRUE(decided) << key;
    EXPECT_EQ(decided->group, "tray") << key;
  }
  EXPECT_EQ(trayKeys, 12u);
}

// The accepted call holds copies of the grants it was allowed by; the exempt channel fetch carries
// none.
TEST(DecideCall, AnAcceptedCallCarriesCopiesOfItsGrants) {
  auto decided = decide_call(authority(), "plugin:fs|write_text_file", CallSite{"main", "main", kLocal});
  ASSERT_TRUE(decided);
  ASSERT_EQ(decided->grants.size(), 1u);
  EXPECT_EQ(decided->grants.front().windowPatterns.front().text(), "main");

  auto fetch = decide_call(authority(), "plugin:channel|fetch", CallSite{"main", "main", kLocal});
  ASSERT_TRUE(fetch);
  EXPECT_THAT(fetch->grants, IsEmpty());
}

// With appCommandsChecked set, a bare application command from the local page is refused until a
// grant for it exists.
TEST(DecideCall, CheckedApplicationCommandsNeedAGrantFromTheLocalPageToo) {
  auto made = make_command_authority();
  ASSERT_TRUE(made);
  made->appCommandsChecked = true;
  const CallSite site{"main", "main", kLocal};
  auto refused = decide_call(*made, "bare_command", site);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Command bare_command not allowed by ACL");

  // Copies the store set grants, local and for window "main", under the bare key, which is then
  // accepted and routed by its full name.
  allowed_command_insert(made->grantedCommands, "bare_command", made->grantedCommands.at("plugin:store|set"));
  auto granted = decide_call(*made, "bare_command", site);
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->command, "bare_command");
}

}  // namespace
}  // namespace kestrune
