#include "system/approved_folder_replacement.hpp"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/random_bytes.hpp"

extern char** environ;

namespace kestrune::system {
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

// Twelve lower-case hexadecimal digits from the system's randomness; none when it gives none.
std::optional<std::string> random_suffix() {
  std::array<std::uint8_t, 6> bytes{};
  if (!fill_random_bytes(bytes)) return std::nullopt;
  std::string suffix;
  for (const std::uint8_t byte : bytes) {
    suffix += "0123456789abcdef"[byte >> 4];
    suffix += "0123456789abcdef"[byte & 0x0f];
  }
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

}  // namespace

bool replace_folder_with_approval(const std::filesystem::path& installed, const std::filesystem::path& replacement,
                                  const std::filesystem::path& approver) {
  // polkit's pkexec asks for the approval and runs the script as root.
  auto pkexec = approver.empty() ? find_pkexec() : std::optional(approver.string());
  if (!pkexec) return false;
  // Named like the installer's work folders, but a start's clean-up cannot clear one that a
  // killed run leaves: root makes it 0700, in a folder the user usually cannot write, so only
  // the script's own ways out remove it.
  const auto suffix = random_suffix();
  if (!suffix) return false;
  const auto staged = installed.parent_path() / (".kestrune-update-" + *suffix);
  return run_and_wait({*pkexec, "/bin/sh", "-c", kReplaceScript, "sh", installed.string(), replacement.string(),
                       staged.string(), std::to_string(SYS_renameat2)}) == 0;
}

}  // namespace kestrune::system
