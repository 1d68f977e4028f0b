#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "groups/updater/privileged_replacement.hpp"

extern char** environ;

namespace kestrune::updater {
namespace {

// A fixed script: the paths reach it only as positional arguments and are never read as shell
// text. The installed folder is moved aside first and moved back if the new one cannot take its
// place, so a failure part-way never loses it.
constexpr const char* kReplaceScript =
    "mv -T -- \"$1\" \"$3\" || exit 1\n"
    "if mv -T -- \"$2\" \"$1\"; then rm -rf -- \"$3\"; exit 0; fi\n"
    "mv -T -- \"$3\" \"$1\"\n"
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
  bool replace(const std::filesystem::path& installed, const std::filesystem::path& replacement) override {
    const auto pkexec = find_pkexec();
    if (!pkexec) return false;
    const auto aside = installed.parent_path() / ("." + installed.filename().string() + ".replaced-" + random_suffix());
    return run_and_wait({*pkexec, "/bin/sh", "-c", kReplaceScript, "sh", installed.string(), replacement.string(),
                         aside.string()}) == 0;
  }
};

}  // namespace

std::shared_ptr<PrivilegedReplacement> make_pkexec_replacement() { return std::make_shared<PkexecReplacement>(); }

}  // namespace kestrune::updater
