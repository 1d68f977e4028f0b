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

const Command* GroupRegistry::find_command(std::string_view group, std::string_view command) const {
  const CommandGroup* found = find(group);
  if (found == nullptr) return nullptr;
  auto it = found->commands.find(command);
  return it == found->commands.end() ? nullptr : &it->second;
}

bool GroupRegistry::has_group(std::string_view group) const { return find(group) != nullptr; }

bool GroupRegistry::has_command(std::string_view group, std::string_view command) const {
  return find_command(group, command) != nullptr;
}

}  // namespace wickmere
