#pragma once
// Putting the new application folder in place when the user's own rights do not reach: the
// platform asks for an administrator's approval and does the replacement with it.
#include <filesystem>
#include <memory>

namespace kestrune::updater {

class PrivilegedReplacement {
 public:
  virtual ~PrivilegedReplacement() = default;
  // Replaces the folder `installed` by `replacement`. True when done; on false (no way to ask,
  // declined, failed) `installed` is as it was.
  virtual bool replace(const std::filesystem::path& installed, const std::filesystem::path& replacement) = 0;
};

// The Linux form: polkit's pkexec where it is installed, every path its own argument.
std::shared_ptr<PrivilegedReplacement> make_pkexec_replacement();

}  // namespace kestrune::updater
