#pragma once
// Putting the new application folder in place when the user's own rights do not reach: the
// platform asks for an administrator's approval and does the replacement with it.
#include <filesystem>
#include <memory>
#include <utility>

#include "system/approved_folder_replacement.hpp"

namespace kestrune::updater {

class PrivilegedReplacement {
 public:
  virtual ~PrivilegedReplacement() = default;
  // Replaces the folder `installed` by `replacement`, which already has the mode `installed`
  // has; the new folder also takes the installed one's owner and group. True when done; on
  // false (no way to ask, declined, failed) `installed` is as it was.
  virtual bool replace(const std::filesystem::path& installed, const std::filesystem::path& replacement) = 0;
};

// The system's own way (system/approved_folder_replacement.hpp). `approver` names the program
// that asks for the approval; empty: the system's own.
inline std::shared_ptr<PrivilegedReplacement> make_system_replacement(std::filesystem::path approver = {}) {
  class SystemReplacement final : public PrivilegedReplacement {
   public:
    explicit SystemReplacement(std::filesystem::path approver) : m_approver(std::move(approver)) {}
    bool replace(const std::filesystem::path& installed, const std::filesystem::path& replacement) override {
      return system::replace_folder_with_approval(installed, replacement, m_approver);
    }

   private:
    std::filesystem::path m_approver;
  };
  return std::make_shared<SystemReplacement>(std::move(approver));
}

}  // namespace kestrune::updater
