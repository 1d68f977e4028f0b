#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "groups/updater/install/privileged_replacement.hpp"

extern char** environ;

namespace kestrune::updater {
namespace {

// A fixed script: the paths reach it only as positional arguments and are never read as shell
// text. $1 is the installed folder, $2 the new one, $3 a fresh work folder to make beside $1
// (laid out as the installer's own), $4 the number of the renameat2 system call. The new folder
// is moved beside the installed one and given its owner, then the two trade places in one step
// (perl is the common tool that can make that call); where the file system cannot, the installed
// folder is moved aside under its own name first and moved back if the new one cannot take its
// place. A failure part-way never loses it.
constexpr const char* kReplaceScript =
    "mkdir -m 700 -- \"$3\" || exit 1\n"
    "new=\"$3/new\"\n"
    "aside=\"$3/${1##*/}\"\n"
    "mv -T -- \"$2\" \"$new\" || { rm -rf -- \"$3\"; exit 1; }\n"
    "chown -R -h --reference=\"$1\" -- \"$new\" || { rm -rf -- \"$3\"; exit 1; }\n"
    "perl -e 'exit(syscall($ARGV[0] + 0, -100, $ARGV[1], -100, $ARGV[2], 2) == 0 ? 0 :"
    " ($!{EINVAL} || $!{ENOSYS} || $!{EOPNOTSUPP}) ? 3 : 1)' \"$4\" \"$new\" \"$1\"\n"
    "status=$?\n"
    "if [ \"$status\" -eq 0 ]; then rm -rf -- \"$3\"; exit 0; fi\n"
    "if [ \"$status\" -ne 3 ] && [ \"$status\" -ne 127 ]; then rm -rf -- \"$3\"; exit 1; fi\n"
    "echo \"kestrune: the file system cannot exchange two folders in one step; using two renames\" >&2\n"
    "mv -T -- \"$1\" \"$aside\" || { rm -rf -- \"$3\"; exit 1; }\n"
    "if mv -T -- \"$new\" \"$1\"; then rm -rf -- \"$3\"; exit 0; fi\n"
    "mv -T -- \"$aside\" \"$1\" && rm -rf -- \"$3\"\n"
    "exit 1\n";

std::optional<std::string> find_pkexec() {
  // Fixed places only: a search along PATH would let the environment choose what runs as root.
  for (const char* candidate : {"/usr/bin/pkexec", "/bin/pkexec"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string random_suffix() {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += "0123456789abcdef"[digit(random)];
  return suffix;
}

int run_and_wait(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PkexecReplacement final : public PrivilegedReplacement {
 public:
  explicit PkexecReplacement(std::filesystem::path pkexec) : m_pkexec(std::move(pkexec)) {}

  bool replace(const std::filesystem::path& installed, const std::filesystem::path& replacement) override {
    auto pkexec = m_pkexec.empty() ? find_pkexec() : std::optional(m_pkexec.string());
    if (!pkexec) return false;
    // Named like the installer's work folders, so that a start can clear it if it is left.
    const auto staged = installed.parent_path() / (".kestrune-update-" + random_suffix());
    return run_and_wait({*pkexec, "/bin/sh", "-c", kReplaceScript, "sh", installed.string(), replacement.string(),
                         staged.string(), std::to_string(SYS_renameat2)}) == 0;
  }

 private:
  std::filesystem::path m_pkexec;
};

}  // namespace

std::shared_ptr<PrivilegedReplacement> make_pkexec_replacement(std::filesystem::path pkexec) {
  return std::make_shared<PkexecReplacement>(std::move(pkexec));
}

}  // namespace kestrune::updater
