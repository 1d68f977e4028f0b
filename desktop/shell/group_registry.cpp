/*
 * Keeps each group name at most once through add; find returns a pointer into the vector, which a
 * later add may invalidate.
 */
#include "shell/group_registry.hpp"

#include <algorithm>

namespace wickmere {

void GroupRegistry::add(CommandGroup group) {
  std::erase_if(m_groups, [&](const CommandGroup& existing) { return existing.name == group.name; });
  m_groups.push_back(std::move(group));
}

const CommandGroup* GroupRegistry::find(std::string_view name) const {
  auto it = std::ranges::find(m_groups, name, &CommandGroup::name);
  return it == m_groups.end() ? nullptr : &*it;
}

}  // namespace wickmere
