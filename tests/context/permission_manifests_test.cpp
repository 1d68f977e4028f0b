/*
 * Checks the permission manifests that make_permission_manifests builds, using one map shared by
 * the whole suite. The fixture builds that map once before the first test and frees it after the
 * last. Its static helpers turn a manifest name into the manifest, a rule, the rule or group ids
 * in map order, or the default set's member list. The tests pin the manifest names and counts,
 * which optional fields stay empty, the allow/deny naming rule of the core manifests and the file
 * group's exceptions to it, scope paths, group membership, and how permission_map_insert replaces
 * an entry. Only the insert test changes anything, and it works on a copy.
 */
#include "context/permission_manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Names = std::vector<std::string>;

// Suite-wide fixture: all of its state lives in static members, so every TEST_F reads the same
// manifests.
class PermissionManifests : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so all tests share one build of the manifests instead
  // of each making a new map.
  static void SetUpTestSuite() { manifests = new ManifestMap(make_permission_manifests()); }
  // Runs once after the suite's last test and frees the map made above.
  static void TearDownTestSuite() { delete manifests; }

  static const PermissionManifest& manifest(const std::string& name) { return manifests->at(name); }
  // Looks up a rule by its id in the named manifest's rule map, not in its group map.
  static const PermissionRule& rule(const std::string& manifestName, const std::string& id) {
    return manifest(manifestName).permissionRules.at(id);
  }
  // Ids come out in the rule map's iteration order, which the tests expect to be the byte order of
  // the keys.
  static Names rule_ids(const std::string& name) {
    Names ids;
    for (const auto& [id, rule] : manifest(name).permissionRules) ids.push_back(id);
    return ids;
  }
  static Names group_ids(const std::string& name) {
    Names ids;
    for (const auto& [id, group] : manifest(name).permissionGroups) ids.push_back(id);
    return ids;
  }
  // Unlike the id helpers, this keeps the default set's own order, which the tests show is not
  // sorted.
  static Names default_members(const std::string& name) { return manifest(name).defaultSet->memberIds; }

  static ManifestMap* manifests;
};
// The pointer stays null until SetUpTestSuite runs.
ManifestMap* PermissionManifests::manifests = nullptr;

// The nine core manifests other than "core" itself; "core" names each of them through a ":default"
// member.
const char* const kCoreGroups[] = {"core:app",       "core:event", "core:image",   "core:menu",  "core:path",
                                   "core:resources", "core:tray",  "core:webview", "core:window"};

// Byte order puts "core" ahead of "core:app" because a key that is a prefix of another sorts
// first, and it puts every "core:" key ahead of "dialog".
TEST_F(PermissionManifests, FifteenManifestsInByteOrder) {
  Names names;
  for (const auto& [name, manifest] : *manifests) names.push_back(name);
  EXPECT_THAT(names, ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                 "core:resources", "core:tray", "core:webview", "core:window", "dialog", "fs",
                                 "process", "store", "updater"));
}

TEST_F(PermissionManifests, CountsOfEveryManifest) {
  struct Row {
    const char* name;
    std::size_t rules;
    std::size_t groups;
    std::size_t defaultMembers;
  };
  // For each manifest: its rule count, group count and default member count; "fs" is the only one
  // with groups.
  const Row rows[] = {
      {"core", 0, 0, 9},           {"core:app", 30, 0, 8},   {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22}, {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 24, 0, 12}, {"core:webview", 36, 0, 4},
      {"core:window", 156, 0, 28}, {"dialog", 10, 0, 3},     {"fs", 140, 151, 3},
      {"process", 4, 0, 2},        {"store", 28, 0, 14},     {"updater", 8, 0, 4},
  };
  for (const Row& row : rows) {
    const PermissionManifest& m = manifest(row.name);
    EXPECT_EQ(m.permissionRules.size(), row.rules) << row.name;
    EXPECT_EQ(m.permissionGroups.size(), row.groups) << row.name;
    // Every manifest has a default set, which default_members relies on when it dereferences it.
    ASSERT_TRUE(m.defaultSet) << row.name;
    EXPECT_EQ(m.defaultSet->memberIds.size(), row.defaultMembers) << row.name;
  }

  // The nine core rule counts add up to 326: 30, 8, 10, 44, 16, 2, 24, 36 and 156.
  std::size_t coreRules = 0;
  std::set<std::string> coreCommands;
  for (const char* name : kCoreGroups) {
    coreRules += manifest(name).permissionRules.size();
    for (const auto& [id, rule] : manifest(name).permissionRules) {
      // Commands are keyed with their manifest name, so one command in two manifests counts twice,
      // and a command named by both its allow and its deny rule counts once.
      for (const std::string& c : rule.allowCommands) coreCommands.insert(std::string(name) + "|" + c);
      for (const std::string& c : rule.denyCommands) coreCommands.insert(std::string(name) + "|" + c);
    }
  }
  // 163 is half of 326, because each core command is named by exactly one allow rule and one deny
  // rule, as CoreRulesComeInAllowDenyPairsOfOneCommand checks.
  EXPECT_EQ(coreCommands.size(), 163u);
  EXPECT_EQ(coreRules, 326u);

  std::size_t groupRules = 0;
  for (const char* name : {"dialog", "fs", "process", "store", "updater"}) {
    groupRules += manifest(name).permissionRules.size();
  }
  // 10 dialog, 140 fs, 4 process, 28 store and 8 updater rules make 190.
  EXPECT_EQ(groupRules, 190u);

  std::size_t scopeRules = 0;
  std::size_t scopeValues = 0;
  for (const auto& [id, rule] : manifest("fs").permissionRules) {
    // Rules without scope values are skipped; only the "scope-" rules of "fs" carry them.
    if (!rule.scopeAllow) continue;
    ++scopeRules;
    scopeValues += rule.scopeAllow->size();
  }
  // 75 is 25 directory names times the plain, "-index" and "-recursive" forms; "scope" itself
  // carries no values. The app rules hold 10, 5 and 10 values, and if the other 24 names hold two,
  // one and two as desktop and applocaldata do, they add 120, giving 145.
  EXPECT_EQ(scopeRules, 75u);
  EXPECT_EQ(scopeValues, 145u);
}

// Walks every manifest, group and rule and checks two things: the fields these manifests never
// fill are absent or empty, and each map key equals the id stored in its value.
TEST_F(PermissionManifests, RecordsCarryOnlyWhatTheyShould) {
  for (const auto& [name, m] : *manifests) {
    EXPECT_FALSE(m.globalScopeSchema) << name;
    // Each default set is named "default", whatever its manifest.
    EXPECT_EQ(m.defaultSet->groupId, "default") << name;
    EXPECT_EQ(m.defaultSet->description, "") << name;
    for (const auto& [id, group] : m.permissionGroups) {
      EXPECT_EQ(group.groupId, id) << name;
      EXPECT_EQ(group.description, "") << name << " " << id;
    }
    for (const auto& [id, r] : m.permissionRules) {
      EXPECT_EQ(r.permissionId, id) << name;
      // The four optional fields are tested together, so a failure names the rule but not which
      // field was set.
      EXPECT_FALSE(r.scopeDeny || r.targetPlatforms || r.description || r.version) << name << " " << id;
      // Only the file group's scope rules carry scope values.
      EXPECT_EQ(r.scopeAllow.has_value(), name == "fs" && id.starts_with("scope-")) << name << " " << id;
    }
  }
}

// The expected order is not sorted, which shows that member lists keep the order they were built
// in.
TEST_F(PermissionManifests, CoreGathersTheNineDefaultsAndHasNoRules) {
  EXPECT_THAT(default_members("core"),
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  EXPECT_THAT(manifest("core").permissionRules, IsEmpty());
  EXPECT_FALSE(manifest("core").permissionRules.contains("allow-version"));
  EXPECT_THAT(manifest("core").permissionGroups, IsEmpty());
}

// Spot checks: the smallest core manifest, one rule from each side, and one full id list that
// shows the sort order.
TEST_F(PermissionManifests, TellingRowsOfTheCoreManifests) {
  EXPECT_THAT(rule_ids("core:resources"), ElementsAre("allow-close", "deny-close"));
  EXPECT_THAT(default_members("core:resources"), ElementsAre("allow-close"));

  // An allow rule lists its command only under allowCommands, and a deny rule only under
  // denyCommands.
  const PermissionRule& nsapp = rule("core:menu", "allow-set-as-windows-menu-for-nsapp");
  EXPECT_THAT(nsapp.allowCommands, ElementsAre("set_as_windows_menu_for_nsapp"));
  EXPECT_THAT(nsapp.denyCommands, IsEmpty());
  const PermissionRule& onTop = rule("core:window", "deny-is-always-on-top");
  EXPECT_THAT(onTop.denyCommands, ElementsAre("is_always_on_top"));
  EXPECT_THAT(onTop.allowCommands, IsEmpty());

  // A key that is a prefix of another sorts first, and every "allow-" before every "deny-".
  EXPECT_THAT(
      rule_ids("core:tray"),
      ElementsAre("allow-get-by-id", "allow-new", "allow-remove-by-id", "allow-set-icon",
                  "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-menu",
                  "allow-set-show-menu-on-left-click", "allow-set-temp-dir-path", "allow-set-title",
                  "allow-set-tooltip", "allow-set-visible", "deny-get-by-id", "deny-new", "deny-remove-by-id",
                  "deny-set-icon", "deny-set-icon-as-template", "deny-set-icon-with-as-template",
                  "deny-set-menu", "deny-set-show-menu-on-left-click", "deny-set-temp-dir-path",
                  "deny-set-title", "deny-set-tooltip", "deny-set-visible"));
}

// The core naming rule has three parts. The id is "allow-" or "deny-" plus the single command with
// underscores turned into dashes, the command sits on that side only, and the opposite rule
// exists. For example, "deny-is-always-on-top" names is_always_on_top and has
// "allow-is-always-on-top" as its pair.
TEST_F(PermissionManifests, CoreRulesComeInAllowDenyPairsOfOneCommand) {
  for (const char* name : kCoreGroups) {
    for (const auto& [id, r] : manifest(name).permissionRules) {
      const bool allow = id.starts_with("allow-");
      // Picks the command list of the rule's own side; any id not starting with "allow-" is
      // treated as a deny rule.
      const std::vector<std::string>& named = allow ? r.allowCommands : r.denyCommands;
      // ASSERT stops this test at the first rule with zero or several commands, before front()
      // would read an empty list.
      ASSERT_EQ(named.size(), 1u) << name << " " << id;
      EXPECT_THAT(allow ? r.denyCommands : r.allowCommands, IsEmpty()) << name << " " << id;
      // Copied because replace rewrites the string in place, and the rule's list is const.
      std::string dashed = named.front();
      std::ranges::replace(dashed, '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed) << name;
      EXPECT_TRUE(manifest(name).permissionRules.contains((allow ? "deny-" : "allow-") + dashed))
          << name << " " << id;
    }
  }
}

// Follows each "core" member to its manifest and checks that every default member there is an
// allow rule of that manifest.
TEST_F(PermissionManifests, EveryDefaultMemberOfTheCoreNamesAnAllowRuleOfItsOwnManifest) {
  for (const std::string& member : default_members("core")) {
    ASSERT_TRUE(member.ends_with(":default")) << member;
    // Drops the eight bytes of ":default", so "core:menu:default" becomes "core:menu".
    const std::string name = member.substr(0, member.size() - std::string(":default").size());
    ASSERT_TRUE(manifests->contains(name)) << member;
    for (const std::string& id : default_members(name)) {
      ASSERT_TRUE(manifest(name).permissionRules.contains(id)) << name << " " << id;
      EXPECT_TRUE(id.starts_with("allow-")) << name << " " << id;
    }
  }
}

// Works on a copy of the "core:app" rules, so the shared manifests stay as built for the other
// tests.
TEST_F(PermissionManifests, InsertReplacesTheValueKeepsTheKeyAndHandsBackTheOldValue) {
  PermissionRuleMap rules = manifest("core:app").permissionRules;
  // Address of the stored key, kept so the test can show below that replacing the value does not
  // remove and re-insert the entry.
  const std::string* storedKey = &rules.find("allow-app-hide")->first;

  PermissionRule replacement;
  replacement.permissionId = "allow-app-hide";
  replacement.allowCommands = {"app_show"};
  // Hands back the rule it displaced, which still allows app_hide, and stores the replacement
  // under the same key.
  auto displaced = permission_map_insert(rules, "allow-app-hide", replacement);

  // Replacing keeps the count at 30, the number CountsOfEveryManifest found.
  EXPECT_EQ(rules.size(), 30u);
  ASSERT_TRUE(displaced);
  EXPECT_THAT(displaced->allowCommands, ElementsAre("app_hide"));
  auto it = rules.find("allow-app-hide");
  // Same address: the map entry, key object included, survived the replacement.
  EXPECT_EQ(&it->first, storedKey);
  EXPECT_THAT(it->second.allowCommands, ElementsAre("app_show"));

  // A new key is added in order and hands nothing back.
  EXPECT_FALSE(permission_map_insert(rules, "allow-app-a", PermissionRule{}));
  EXPECT_EQ(rules.size(), 31u);
  // "allow-app-a" sorts ahead of every existing id, so begin() finds it.
  EXPECT_EQ(rules.begin()->first, "allow-app-a");
}

// Rule ids come back sorted, with every allow rule before every deny rule, while default members
// keep their built order; store's fourteen defaults, for example, start with allow-load.
TEST_F(PermissionManifests, RuleIdentifiersOfTheSmallGroupManifests) {
  EXPECT_THAT(rule_ids("dialog"),
              ElementsAre("allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save",
                          "deny-ask", "deny-confirm", "deny-message", "deny-open", "deny-save"));
  EXPECT_THAT(rule_ids("process"), ElementsAre("allow-exit", "allow-restart", "deny-exit", "deny-restart"));
  EXPECT_THAT(
      rule_ids("store"),
      ElementsAre("allow-clear", "allow-delete", "allow-entries", "allow-get", "allow-get-store", "allow-has",
                  "allow-keys", "allow-length", "allow-load", "allow-reload", "allow-reset", "allow-save",
                  "allow-set", "allow-values", "deny-clear", "deny-delete", "deny-entries", "deny-get",
                  "deny-get-store", "deny-has", "deny-keys", "deny-length", "deny-load", "deny-reload",
                  "deny-reset", "deny-save", "deny-set", "deny-values"));
  EXPECT_THAT(rule_ids("updater"),
              ElementsAre("allow-check", "allow-download", "allow-download-and-install", "allow-install",
                          "deny-check", "deny-download", "deny-download-and-install", "deny-install"));

  EXPECT_THAT(default_members("dialog"), ElementsAre("allow-message", "allow-save", "allow-open"));
  EXPECT_THAT(default_members("process"), ElementsAre("allow-exit", "allow-restart"));
  EXPECT_THAT(default_members("store"),
              ElementsAre("allow-load", "allow-get-store", "allow-set", "allow-get", "allow-has",
                          "allow-delete", "allow-clear", "allow-reset", "allow-keys", "allow-values",
                          "allow-entries", "allow-length", "allow-reload", "allow-save"));
  EXPECT_THAT(default_members("updater"),
              ElementsAre("allow-check", "allow-download", "allow-install", "allow-download-and-install"));
}

// Ask and confirm break the naming rule: all three allow rules, and all three deny rules, name the
// single command message.
TEST_F(PermissionManifests, DialogAskAndConfirmNameTheMessageCommand) {
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"}) {
    EXPECT_THAT(rule("dialog", id).allowCommands, ElementsAre("message")) << id;
    EXPECT_THAT(rule("dialog", id).denyCommands, IsEmpty()) << id;
  }
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"}) {
    EXPECT_THAT(rule("dialog", id).denyCommands, ElementsAre("message")) << id;
    EXPECT_THAT(rule("dialog", id).allowCommands, IsEmpty()) << id;
  }
}

// ElementsAreArray checks both the count and the order of all 140 ids. The order is byte order:
// "scope-app-recursive" comes before "scope-appcache" because '-' sorts below 'c', and
// "create-app-specific-dirs" falls between the allow ids and the deny ids.
TEST_F(PermissionManifests, FileGroupRuleIdentifiers) {
  const char* const expected[] = {"allow-copy-file",
                                  "allow-create",
                                  "allow-exists",
                                  "allow-fstat",
                                  "allow-ftruncate",
                                  "allow-lstat",
                                  "allow-mkdir",
                                  "allow-open",
                                  "allow-read",
                                  "allow-read-dir",
                                  "allow-read-file",
                                  "allow-read-text-file",
                                  "allow-read-text-file-lines",
                                  "allow-read-text-file-lines-next",
                                  "allow-remove",
                                  "allow-rename",
                                  "allow-seek",
                                  "allow-size",
                                  "allow-start-accessing-security-scoped-resource",
                                  "allow-stat",
                                  "allow-stop-accessing-security-scoped-resource",
                                  "allow-truncate",
                                  "allow-unwatch",
                                  "allow-watch",
                                  "allow-write",
                                  "allow-write-file",
                                  "allow-write-text-file",
                                  "create-app-specific-dirs",
                                  "deny-copy-file",
                                  "deny-create",
                                  "deny-exists",
                                  "deny-fstat",
                                  "deny-ftruncate",
                                  "deny-lstat",
                                  "deny-mkdir",
                                  "deny-open",
                                  "deny-read",
                                  "deny-read-dir",
                                  "deny-read-file",
                                  "deny-read-text-file",
                                  "deny-read-text-file-lines",
                                  "deny-read-text-file-lines-next",
                                  "deny-remove",
                                  "deny-rename",
                                  "deny-seek",
                                  "deny-size",
                                  "deny-start-accessing-security-scoped-resource",
                                  "deny-stat",
                                  "deny-stop-accessing-security-scoped-resource",
                                  "deny-truncate",
                                  "deny-unwatch",
                                  "deny-watch",
                                  "deny-webview-data-linux",
                                  "deny-webview-data-windows",
                                  "deny-write",
                                  "deny-write-file",
                                  "deny-write-text-file",
                                  "read-all",
                                  "read-app-specific-dirs-recursive",
                                  "read-dirs",
                                  "read-files",
                                  "read-meta",
                                  "scope",
                                  "scope-app",
                                  "scope-app-index",
                                  "scope-app-recursive",
                                  "scope-appcache",
                                  "scope-appcache-index",
                                  "scope-appcache-recursive",
                                  "scope-appconfig",
                                  "scope-appconfig-index",
                                  "scope-appconfig-recursive",
                                  "scope-appdata",
                                  "scope-appdata-index",
                                  "scope-appdata-recursive",
                                  "scope-applocaldata",
                                  "scope-applocaldata-index",
                                  "scope-applocaldata-recursive",
                                  "scope-applog",
                                  "scope-applog-index",
                                  "scope-applog-recursive",
                                  "scope-audio",
                                  "scope-audio-index",
                                  "scope-audio-recursive",
                                  "scope-cache",
                                  "scope-cache-index",
                                  "scope-cache-recursive",
                                  "scope-config",
                                  "scope-config-index",
                                  "scope-config-recursive",
                                  "scope-data",
                                  "scope-data-index",
                                  "scope-data-recursive",
                                  "scope-desktop",
                                  "scope-desktop-index",
                                  "scope-desktop-recursive",
                                  "scope-document",
                                  "scope-document-index",
                                  "scope-document-recursive",
                                  "scope-download",
                                  "scope-download-index",
                                  "scope-download-recursive",
                                  "scope-exe",
                                  "scope-exe-index",
                                  "scope-exe-recursive",
                                  "scope-font",
                                  "scope-font-index",
                                  "scope-font-recursive",
                                  "scope-home",
                                  "scope-home-index",
                                  "scope-home-recursive",
                                  "scope-localdata",
                                  "scope-localdata-index",
                                  "scope-localdata-recursive",
                                  "scope-log",
                                  "scope-log-index",
                                  "scope-log-recursive",
                                  "scope-picture",
                                  "scope-picture-index",
                                  "scope-picture-recursive",
                                  "scope-public",
                                  "scope-public-index",
                                  "scope-public-recursive",
                                  "scope-resource",
                                  "scope-resource-index",
                                  "scope-resource-recursive",
                                  "scope-runtime",
                                  "scope-runtime-index",
                                  "scope-runtime-recursive",
                                  "scope-temp",
                                  "scope-temp-index",
                                  "scope-temp-recursive",
                                  "scope-template",
                                  "scope-template-index",
                                  "scope-template-recursive",
                                  "scope-video",
                                  "scope-video-index",
                                  "scope-video-recursive",
                                  "write-all",
                                  "write-files"};
  EXPECT_THAT(rule_ids("fs"), ElementsAreArray(expected));
}

// These rules break the core naming rule: allowing a command can pull in others, while the deny
// rule of the same name blocks only the named command.
TEST_F(PermissionManifests, FileGroupExceptionsToTheNamingRule) {
  EXPECT_THAT(rule("fs", "allow-write-file").allowCommands, ElementsAre("write_file", "open", "write"));
  EXPECT_THAT(rule("fs", "deny-write-file").denyCommands, ElementsAre("write_file"));
  EXPECT_THAT(rule("fs", "allow-read-text-file-lines").allowCommands,
              ElementsAre("read_text_file_lines", "read_text_file_lines_next"));
  EXPECT_THAT(rule("fs", "deny-read-text-file-lines").denyCommands, ElementsAre("read_text_file_lines"));
  EXPECT_THAT(rule("fs", "allow-write-text-file").allowCommands, ElementsAre("write_text_file"));

  // Bundle rules without a side prefix allow a whole family of commands.
  EXPECT_THAT(rule("fs", "read-meta").allowCommands,
              ElementsAre("read_dir", "stat", "lstat", "fstat", "exists", "size"));
  EXPECT_THAT(rule("fs", "write-all").allowCommands,
              ElementsAre("mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                          "write", "write_file", "write_text_file"));
  // The application-directory rules keep the scope rule they name as their last entry.
  EXPECT_THAT(rule("fs", "create-app-specific-dirs").allowCommands, ElementsAre("mkdir", "scope-app-index"));
  EXPECT_THAT(rule("fs", "read-app-specific-dirs-recursive").allowCommands,
              ElementsAre("read_dir", "read_file", "read_text_file", "read_text_file_lines",
                          "read_text_file_lines_next", "exists", "scope-app-recursive"));

  // These three rules exist with no commands and no scope values at all.
  for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const PermissionRule& empty = rule("fs", id);
    EXPECT_TRUE(empty.allowCommands.empty() && empty.denyCommands.empty() && !empty.scopeAllow) << id;
  }

  // The security-scoped resource commands belong to no family.
  for (const auto& [id, r] : manifest("fs").permissionRules) {
    // Each security-scoped command may appear only in its own allow or deny rule, so no bundle
    // such as read-all or write-all may list it.
    for (const char* command :
         {"start_accessing_security_scoped_resource", "stop_accessing_security_scoped_resource"}) {
      // Counts across both lists, so an allow rule naming the command on its deny side would still
      // count.
      const bool names =
          std::ranges::count(r.allowCommands, command) + std::ranges::count(r.denyCommands, command) > 0;
      std::string dashed = command;
      std::ranges::replace(dashed, '_', '-');
      EXPECT_EQ(names, id == "allow-" + dashed || id == "deny-" + dashed) << id << " " << command;
    }
  }
}

// Collects the path of each scope value; it calls value() directly, so it is only for rules that
// carry scope values.
Names paths_of(const PermissionRule& r) {
  Names paths;
  for (const nlohmann::json& value : r.scopeAllow.value()) {
    // Each value is a JSON object whose only key is "path"; size() on a JSON object counts its
    // keys.
    EXPECT_EQ(value.size(), 1u);
    paths.push_back(value.at("path").get<std::string>());
  }
  return paths;
}

TEST_F(PermissionManifests, FileGroupScopeValues) {
  EXPECT_THAT(paths_of(rule("fs", "scope-app")),
              ElementsAre("$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                          "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"));
  EXPECT_THAT(paths_of(rule("fs", "scope-app-index")),
              ElementsAre("$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"));
  EXPECT_THAT(paths_of(rule("fs", "scope-app-recursive")),
              ElementsAre("$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
                          "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"));
  EXPECT_THAT(paths_of(rule("fs", "scope-download-recursive")), ElementsAre("$DOWNLOAD", "$DOWNLOAD/**"));
  EXPECT_THAT(paths_of(rule("fs", "scope-desktop")), ElementsAre("$DESKTOP", "$DESKTOP/*"));
  EXPECT_THAT(paths_of(rule("fs", "scope-applocaldata-index")), ElementsAre("$APPLOCALDATA"));
}

// The file group's permission groups pair a bundle rule with a scope rule, and they live in a map
// separate from the rules.
TEST_F(PermissionManifests, FileGroupPermissionGroups) {
  const Names groups = group_ids("fs");
  ASSERT_EQ(groups.size(), 151u);
  EXPECT_EQ(groups.front(), "allow-app-meta");
  // Indexes 0 to 5 all sort from allow-app-meta to allow-app-write-recursive, and the appcache
  // groups follow them because '-' sorts below 'c'.
  EXPECT_EQ(groups[5], "allow-app-write-recursive");
  EXPECT_EQ(groups[6], "allow-appcache-meta");
  EXPECT_EQ(groups.back(), "deny-default");

  // In these examples each group holds the bundle rule first and the scope rule second.
  // Non-recursive meta groups take read-meta and the index scope, read and write groups take
  // read-all or write-all with the plain scope, and "-recursive" groups take the recursive scope.
  const auto members = [](const char* id) { return manifest("fs").permissionGroups.at(id).memberIds; };
  EXPECT_THAT(members("allow-desktop-meta"), ElementsAre("read-meta", "scope-desktop-index"));
  EXPECT_THAT(members("allow-desktop-meta-recursive"), ElementsAre("read-meta", "scope-desktop-recursive"));
  EXPECT_THAT(members("allow-home-read"), ElementsAre("read-all", "scope-home"));
  EXPECT_THAT(members("allow-video-read-recursive"), ElementsAre("read-all", "scope-video-recursive"));
  EXPECT_THAT(members("allow-temp-write"), ElementsAre("write-all", "scope-temp"));
  EXPECT_THAT(members("allow-app-write-recursive"), ElementsAre("write-all", "scope-app-recursive"));
  // deny-default holds the two rules that carry nothing, the ones shown empty in
  // FileGroupExceptionsToTheNamingRule.
  EXPECT_THAT(members("deny-default"), ElementsAre("deny-webview-data-linux", "deny-webview-data-windows"));

  // The fs default set mixes two rules with one group, deny-default.
  EXPECT_THAT(default_members("fs"),
              ElementsAre("create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"));

  // Groups and rules live apart: a lookup in the wrong map finds nothing.
  EXPECT_TRUE(manifest("fs").permissionGroups.contains("allow-app-read"));
  EXPECT_FALSE(manifest("fs").permissionRules.contains("allow-app-read"));
  EXPECT_TRUE(manifest("fs").permissionRules.contains("read-all"));
  EXPECT_FALSE(manifest("fs").permissionGroups.contains("read-all"));

  // Every member names something of the same manifest.
  for (const auto& [id, group] : manifest("fs").permissionGroups) {
    // Group members must all be rules; a member naming another group would fail here.
    for (const std::string& member : group.memberIds) {
      EXPECT_TRUE(manifest("fs").permissionRules.contains(member)) << id << " " << member;
    }
  }
  for (const std::string& member : default_members("fs")) {
    // Default members may name either a rule or a group, so either map may hold them.
    EXPECT_TRUE(manifest("fs").permissionRules.contains(member) ||
                manifest("fs").permissionGroups.contains(member))
        << member;
  }
}

}  // namespace
}  // namespace kestrune
