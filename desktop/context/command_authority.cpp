/*
 * Decides whether a page's call may run and where it goes. `decide_call` asks
 * `resolve_command_access` for the passing grants. That function first checks refusals by origin
 * alone, then keeps the granted entries whose origin and window or web-view label match.
 * `decide_call` then splits a "plugin:" key into group and command. `grant_local_commands` builds
 * local grants that carry only a window pattern, in the map shape the granted commands use.
 */
#include "context/command_authority.hpp"

#include <utility>

namespace kestrune {

namespace {

constexpr std::string_view kGroupPrefix = "plugin:";

bool origin_matches(const ExecutionOrigin& allowed, const CallOrigin& call) {
  // A local grant matches only a local call, and a remote grant only a remote call, whatever the
  // URL.
  if (allowed.local || call.local) return allowed.local && call.local;
  // A remote grant whose pattern was never compiled matches no call.
  return allowed.remoteUrl.has_value() && allowed.remoteUrl->matches(call.url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const GlobPattern& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

bool grant_matches(const CommandGrant& grant, std::string_view windowLabel, std::string_view webviewLabel,
                   const CallOrigin& origin) {
  // Either label alone may qualify the call. A grant with no patterns of either kind passes no
  // call.
  return origin_matches(grant.executionOrigin, origin) &&
         (any_matches(grant.webviewPatterns, webviewLabel) || any_matches(grant.windowPatterns, windowLabel));
}

}  // namespace

std::optional<std::vector<CommandGrant>> allowed_command_insert(GrantMap& map, std::string key,
                                                                std::vector<CommandGrant> grants) {
  return permission_map_insert(map, std::move(key), std::move(grants));
}

std::optional<std::vector<CommandGrant>> resolve_command_access(const CommandAuthority& authority,
                                                                std::string_view commandKey,
                                                                std::string_view windowLabel,
                                                                std::string_view webviewLabel,
                                                                const CallOrigin& origin) {
  // A refusal for this origin outweighs any grant, whatever window or web view calls.
  if (auto refused = authority.refusedCommands.find(commandKey); refused != authority.refusedCommands.end()) {
    for (const CommandGrant& grant : refused->second) {
      // Only the refusal's origin is compared; its window and web-view patterns play no part here.
      if (origin_matches(grant.executionOrigin, origin)) return std::nullopt;
    }
  }
  auto granted = authority.grantedCommands.find(commandKey);
  if (granted == authority.grantedCommands.end()) return std::nullopt;

  std::vector<CommandGrant> passing;
  for (const CommandGrant& grant : granted->second) {
    // Grants are copied into the result, so it does not borrow from the authority.
    if (grant_matches(grant, windowLabel, webviewLabel, origin)) passing.push_back(grant);
  }
  if (passing.empty()) return std::nullopt;
  return passing;
}

std::expected<CallRoute, std::string> decide_call(const CommandAuthority& authority,
                                                  std::string_view commandKey, const CallSite& site) {
  std::optional<std::vector<CommandGrant>> grants =
      resolve_command_access(authority, commandKey, site.windowLabel, site.webviewLabel, site.origin);

  // Only the exact lower-case prefix makes a group command; "Plugin:…" is the application's.
  const bool groupCommand = commandKey.starts_with(kGroupPrefix);
  std::string_view group;
  std::string_view command;
  if (groupCommand) {
    const std::string_view rest = commandKey.substr(kGroupPrefix.size());
    // For "plugin:dialog|open" the group is "dialog" and the command "open". With no bar the
    // command stays empty, and anything after a second bar is dropped.
    const std::size_t bar = rest.find('|');
    group = rest.substr(0, bar);
    if (bar != std::string_view::npos) {
      command = rest.substr(bar + 1);
      command = command.substr(0, command.find('|'));
    }
  }

  // An application command from the local page is untested unless appCommandsChecked is set, so it
  // goes through even with no grant.
  const bool tested = groupCommand || !site.origin.local || authority.appCommandsChecked;
  // The channel-data fetch hands the page the rest of a message it already had leave to
  // receive, so it needs no grant of its own. Only the exact key is exempt.
  if (tested && !grants && commandKey != kChannelFetchCommand) {
    return std::unexpected("Command " + std::string(commandKey) + " not allowed by ACL");
  }

  // An application command's route carries no grants, even when some passed.
  if (!groupCommand) return CallRoute{std::string(), std::string(commandKey), {}};
  return CallRoute{std::string(group), std::string(command),
                   grants ? std::move(*grants) : std::vector<CommandGrant>{}};
}

std::expected<GrantMap, std::string> grant_local_commands(std::span<const std::string_view> keys,
                                                          std::string_view windowPattern) {
  GrantMap granted;
  for (std::string_view key : keys) {
    // The pattern is compiled again for each key, so each grant holds its own compiled pattern.
    // The first failure returns, dropping the grants made so far.
    auto pattern = glob_pattern_new(windowPattern);
    if (!pattern) {
      return std::unexpected("window pattern \"" + std::string(windowPattern) +
                             "\" does not compile at position " + std::to_string(pattern.error().position) +
                             ": " + pattern.error().message);
    }
    CommandGrant grant;
    grant.executionOrigin.local = true;
    grant.windowPatterns.push_back(std::move(*pattern));
    std::vector<CommandGrant> grants;
    grants.push_back(std::move(grant));
    // A key given twice keeps only its later grant; the earlier list handed back is discarded.
    allowed_command_insert(granted, std::string(key), std::move(grants));
  }
  return granted;
}

}  // namespace kestrune
