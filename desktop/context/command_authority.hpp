#pragma once
// The permission list that every call from the page is tested against, and the decision and
// routing of one call. Pure logic: the shell supplies the call's facts and its registry.
#include <any>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/glob_pattern.hpp"
#include "context/permission_manifest.hpp"

namespace kestrune {

// Where a call comes from: the application's own page, or a remote page with its URL.
struct CallOrigin {
  bool local = true;
  std::string url;  // the remote page's URL; empty for local calls
};

// Who may run a command: local page or a remote URL pattern.
struct ExecutionOrigin {
  bool local = true;
  std::string remoteUrlPattern;  // text of the remote URL pattern; unused when local
  // The compiled remote URL pattern, matched against the whole URL of the calling page; a
  // remote origin without one matches no call.
  std::optional<GlobPattern> remoteUrl;
};

struct CommandGrant {
  ExecutionOrigin executionOrigin;
  std::vector<GlobPattern> windowPatterns;
  std::vector<GlobPattern> webviewPatterns;
  std::optional<std::uint64_t> scopeKey;
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Typed scope objects that command groups build from scope values on first use. Their types are
// the groups' own, so they are kept type-erased, each group under its own name.
class GroupScopeCache {
 public:
  GroupScopeCache() = default;
  // Moving hands over the entries only; it happens while the authority is still in one thread's
  // hands (the context's hand-over), so no lock is taken.
  GroupScopeCache(GroupScopeCache&& other) noexcept : m_entries(std::move(other.m_entries)) {}
  GroupScopeCache& operator=(GroupScopeCache&& other) noexcept {
    m_entries = std::move(other.m_entries);
    return *this;
  }

  // Runs `use` on the entries (group name to scope objects) while holding the cache's own lock,
  // which is separate from the authority's.
  template <class Use>
  decltype(auto) with_entries(Use&& use) const {
    std::lock_guard guard(m_lock);
    return std::forward<Use>(use)(m_entries);
  }

 private:
  mutable std::mutex m_lock;
  mutable std::map<std::string, std::any, std::less<>> m_entries;
};

struct CommandAuthority {
  ManifestMap manifests;  // held for the life of the process; the check never reads them
  GrantMap grantedCommands;
  GrantMap refusedCommands;
  std::map<std::uint64_t, ScopeValues> commandScopeValues;
  std::map<std::string, ScopeValues, std::less<>> groupScopeValues;
  // One entry for each key of commandScopeValues, filled by the group that reads the key.
  std::map<std::uint64_t, std::any> commandScopeCaches;
  GroupScopeCache groupScopeCache;
  // Whether the application's own commands (keys without "plugin:") called from the local page
  // are tested against the list too. Remote calls are always tested.
  bool appCommandsChecked = false;
};

// Puts the list under the key; gives back the list the key held before, if any.
std::optional<std::vector<CommandGrant>> allowed_command_insert(GrantMap& map, std::string key,
                                                                std::vector<CommandGrant> grants);

// The grants that let this call through, copied; none when the call may not run.
std::optional<std::vector<CommandGrant>> resolve_command_access(const CommandAuthority& authority,
                                                                std::string_view commandKey,
                                                                std::string_view windowLabel,
                                                                std::string_view webviewLabel,
                                                                const CallOrigin& origin);

// The key of the shell's channel-data fetch command, which passes the check without a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:channel|fetch";

// Where an accepted call goes: a group command (group and command set) or an application
// command (group empty, command holds the full key).
struct CallRoute {
  std::string group;
  std::string command;
  std::vector<CommandGrant> grants;
};

struct CallSite {
  std::string_view windowLabel;
  std::string_view webviewLabel;
  CallOrigin origin;
};

// Steps after the invocation key: resolve access, split the key, decide. The error is the
// refusal text the page receives ("Command … not allowed by ACL"); where an allowed call goes
// (and the "not found" texts when nothing is there) is the shell's to say.
std::expected<CallRoute, std::string> decide_call(const CommandAuthority& authority,
                                                  std::string_view commandKey, const CallSite& site);

// One local grant under each key, for the windows whose label matches `windowPattern`, with no
// web-view patterns and no scope. A pattern that does not compile gives a text naming the
// pattern, the position and the reason.
std::expected<GrantMap, std::string> grant_local_commands(std::span<const std::string_view> keys,
                                                          std::string_view windowPattern);

// The compiled-in authority: the compiled-in manifests and the granted commands for the
// window "main". Fails only when a window pattern does not compile.
std::expected<CommandAuthority, std::string> make_command_authority();

}  // namespace kestrune
