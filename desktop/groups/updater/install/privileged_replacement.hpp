#pragma once
// Putting the new application folder in place when the user's own rights do not reach: the
// platform asks for an administrator's approval and does the replacement with it.
#include <filesystem>
#include <memory>

namespace kestrune::updater {

class PrivilegedReplacement {
 public:
  virtual ~PrivilegedReplacement() = default;
  // Replaces the folder `installed` by `replacement`, which already has the mode `installed`
  // has; the new folder also takes the installed one's owner and group. True when done; on
  // false (no way to ask, declined, failed) `installed` is as it was.
  virtual bool replace(const std::filesystem::path& installed, const std::filesystem::path& replacement) = 0;
};

// The Linux form: polkit's pkexec where it is installed, every path its own argument. The two
// folders trade places in one step where the file system can; else two renames. `pkexec` names
// the program to run it with; empty: pkexec in its fixed places.
std::shared_ptr<PrivilegedReplacement> make_pkexec_replacement(std::filesystem::path pkexec = {});

}  // namespace kestrune::updater
