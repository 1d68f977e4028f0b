#pragma once
// Announces a store's change on "store://change" to every window that listens, before the
// command that made it answers, so a listener knows of a set by the time the set resolves. The
// payload's members stand as `path`, `resourceId`, `key`, `value`, `exists`. Nothing is made
// when no window listens (the page itself does not): the value can be a whole inventory.
#include <optional>
#include <string>
#include <string_view>

#include "groups/store/store_entries.hpp"
#include "shell/group_services.hpp"
#include "shell/resource_table.hpp"

namespace kestrune::store {

inline constexpr std::string_view kChangeEvent = "store://change";

struct StoreChange {
  std::string_view path;
  std::optional<wickmere::ResourceId> resourceId;  // null in the payload when the store has none
  std::string_view key;
  const SharedValue& value;  // null when the entry is gone
};

// The payload's JSON text.
std::string change_payload(const StoreChange& change);

void announce_change(wickmere::GroupServices& services, const StoreChange& change);

}  // namespace kestrune::store
