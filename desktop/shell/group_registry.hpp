#pragma once
// The registered command groups in registration order. Adding a group whose name is already
// present takes the earlier one out and appends the new one at the end.
#include <string_view>
#include <vector>

#include "shell/command_group.hpp"

namespace wickmere {

class GroupRegistry {
 public:
  void add(CommandGroup group);

  const std::vector<CommandGroup>& groups() const { return m_groups; }
  std::vector<CommandGroup>& groups() { return m_groups; }
  const CommandGroup* find(std::string_view name) const;

 private:
  std::vector<CommandGroup> m_groups;
};

}  // namespace wickmere
