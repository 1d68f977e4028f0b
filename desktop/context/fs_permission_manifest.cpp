/*
 * Builds the file-system group's permission manifest from the constant tables below. Each command
 * gets an allow rule and a deny rule. Family rules allow sets of commands, and three rules allow
 * no command. Each base directory gets three scope rules and six permission groups, each group
 * pairing a family with one of those scope rules. The default set names two rules that mix
 * commands with app scope ids, plus deny-default, a group of two empty rules.
 */
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

// Each name gets an "allow-" and a "deny-" rule whose id ends in the suffix permission_suffix
// makes of it.
constexpr std::string_view kCommands[] = {"copy_file",
                                          "create",
                                          "exists",
                                          "fstat",
                                          "ftruncate",
                                          "lstat",
                                          "mkdir",
                                          "open",
                                          "read",
                                          "read_dir",
                                          "read_file",
                                          "read_text_file",
                                          "read_text_file_lines",
                                          "read_text_file_lines_next",
                                          "remove",
                                          "rename",
                                          "seek",
                                          "size",
                                          "start_accessing_security_scoped_resource",
                                          "stat",
                                          "stop_accessing_security_scoped_resource",
                                          "truncate",
                                          "unwatch",
                                          "watch",
                                          "write",
                                          "write_file",
                                          "write_text_file"};

// Two "allow-" rules reach further than their command, because reading lines needs the follow-up
// call and writing a file opens and writes it; their "deny-" rules still name one command.
constexpr std::string_view kReadLinesAllows[] = {"read_text_file_lines", "read_text_file_lines_next"};
constexpr std::string_view kWriteFileAllows[] = {"write_file", "open", "write"};

std::span<const std::string_view> allowed_by(std::string_view command) {
  if (command == "read_text_file_lines") return kReadLinesAllows;
  if (command == "write_file") return kWriteFileAllows;
  // An empty span tells the caller that the allow rule names only its own command.
  return {};
}

// The directories a scope can be made for. "app" gathers the application's own directories in
// the order the scope lists them; every other base name stands for "$" and its name in capitals.
constexpr std::string_view kBaseNames[] = {"app",      "appcache",  "appconfig", "appdata",  "applocaldata",
                                           "applog",   "audio",     "cache",     "config",   "data",
                                           "desktop",  "document",  "download",  "exe",      "font",
                                           "home",     "localdata", "log",       "picture",  "public",
                                           "resource", "runtime",   "temp",      "template", "video"};
// "app" expands to these five variables, so each of its scope rules holds five times the paths of
// any other base.
constexpr std::string_view kAppVariables[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE",
                                              "$APPLOG"};

std::vector<std::string> variables_of(std::string_view base) {
  if (base == "app") return {std::begin(kAppVariables), std::end(kAppVariables)};
  std::string variable = "$";
  // Only ASCII lower-case letters are raised, so "applocaldata" becomes "$APPLOCALDATA"; any other
  // character is copied as it is.
  for (char c : base) variable += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return {variable};
}

nlohmann::json path_value(const std::string& path) { return nlohmann::json{{"path", path}}; }

void add_scope_rule(PermissionRuleMap& rules, std::string id, std::vector<nlohmann::json> values) {
  PermissionRule rule;
  rule.permissionId = std::move(id);
  rule.scopeAllow = std::move(values);
  add_rule(rules, std::move(rule));
}

// The three scope rules of one base name: the directories with their direct entries, the
// directories alone, and the directories with everything beneath them.
void add_scope_rules(PermissionRuleMap& rules, std::string_view base) {
  std::vector<nlohmann::json> direct;
  std::vector<nlohmann::json> index;
  std::vector<nlohmann::json> recursive;
  for (const std::string& variable : variables_of(base)) {
    direct.push_back(path_value(variable));
    direct.push_back(path_value(variable + "/*"));
    index.push_back(path_value(variable));
    recursive.push_back(path_value(variable));
    recursive.push_back(path_value(variable + "/**"));
  }
  // For "home" the ids are scope-home, scope-home-index and scope-home-recursive.
  const std::string id = "scope-" + std::string(base);
  add_scope_rule(rules, id, std::move(direct));
  add_scope_rule(rules, id + "-index", std::move(index));
  add_scope_rule(rules, id + "-recursive", std::move(recursive));
}

struct GroupShape {
  std::string_view suffix;       // after "allow-<base>"
  std::string_view family;       // the family rule, first member
  std::string_view scopeSuffix;  // after "scope-<base>", second member
};

// An empty scope suffix picks the plain scope rule of direct entries: for "home", "-read" yields
// allow-home-read from read-all and scope-home, and "-meta" uses the index rule.
constexpr GroupShape kGroupShapes[] = {
    {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
    {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"},
};

// These are the ids of the two mixed rules added below and the deny-default group added at the
// end.
constexpr std::string_view kDefault[] = {"create-app-specific-dirs", "read-app-specific-dirs-recursive",
                                         "deny-default"};

}  // namespace

PermissionManifest make_fs_permission_manifest() {
  PermissionManifest manifest;
  PermissionRuleMap& rules = manifest.permissionRules;
  manifest.defaultSet = default_permission_group(kDefault);

  for (std::string_view command : kCommands) {
    const std::string suffix = permission_suffix(command);
    const std::span<const std::string_view> wider = allowed_by(command);
    add_rule(rules,
             wider.empty() ? allow_rule("allow-" + suffix, {command}) : allow_rule("allow-" + suffix, wider));
    // The deny rule always names the single command, even where the allow rule reaches further.
    add_rule(rules, deny_rule("deny-" + suffix, command));
  }

  // Families of commands; the permission groups below pair them with scope rules.
  add_rule(rules, allow_rule("read-all", {"read_dir", "read_file", "read", "open", "read_text_file",
                                          "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
                                          "lstat", "fstat", "exists", "watch", "unwatch"}));
  add_rule(rules, allow_rule("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
  add_rule(rules, allow_rule("read-files",
                             {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
  add_rule(rules, allow_rule("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
  add_rule(rules, allow_rule("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate",
                                           "ftruncate", "write", "write_file", "write_text_file"}));
  add_rule(rules, allow_rule("write-files", {"create", "copy_file", "remove", "rename", "truncate",
                                             "ftruncate", "write", "write_file", "write_text_file"}));

  // The last entry of each names a scope rule rather than a command. It is kept as written: no
  // grant of this application uses either rule, so nothing ever reads it as a command.
  add_rule(rules, allow_rule("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
  add_rule(rules, allow_rule("read-app-specific-dirs-recursive",
                             {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "exists", "scope-app-recursive"}));

  // Each of these allows no command; deny-default, built at the end, is made of the last two.
  for (std::string_view empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    add_rule(rules, allow_rule(empty, std::span<const std::string_view>{}));
  }

  // 25 base names with 6 shapes each give 150 permission groups, alongside the 75 scope rules
  // added by add_scope_rules.
  for (std::string_view base : kBaseNames) {
    add_scope_rules(rules, base);
    for (const GroupShape& shape : kGroupShapes) {
      const std::string id = "allow-" + std::string(base) + std::string(shape.suffix);
      const std::string scope = "scope-" + std::string(base) + std::string(shape.scopeSuffix);
      // The family is the first member and the scope rule the second; for example
      // allow-temp-write-recursive holds write-all and scope-temp-recursive.
      permission_map_insert(manifest.permissionGroups, id, permission_group(id, {shape.family, scope}));
    }
  }
  // Its two members are the empty rules added above, so deny-default allows no command.
  permission_map_insert(
      manifest.permissionGroups, "deny-default",
      permission_group("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));
  return manifest;
}

}  // namespace kestrune
