#pragma once
// The registered command groups in registration order. Adding a group whose name is already
// present takes the earlier one out and appends the new one at the end.
#include <string_view>
#include <vector>

#include "context/command_authority.hpp"
#include "shell/command_group.hpp"

namespace wickmere {

class GroupRegistry final : public kestrune::CommandCatalogue {
 public:
  void add(CommandGroup group);

  const std::vector<CommandGroup>& groups() const { return m_groups; }
  std::vector<CommandGroup>& groups() { return m_groups; }
  const CommandGroup* find(std::string_view name) const;
  const Command* find_command(std::string_view group, std::string_view command) const;

  bool has_group(std::string_view group) const override;
  bool has_command(std::string_view group, std::string_view command) const override;

 private:
  std::vector<CommandGroup> m_groups;
};

}  // namespace wickmere
