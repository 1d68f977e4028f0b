#include "groups/store/atomic_file_write.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "system/error_text.hpp"
#include "system/unique_fd.hpp"

namespace kestrune::store {

using system::UniqueFd;
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 8;
constexpr std::string_view kRandomAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// How much longer than the file's own name the temporary's is: a dot before it, then a dot, the
// random letters and the suffix after it.
constexpr std::size_t kTemporaryExtra = 1 + 1 + kRandomLength + kTemporarySuffix.size();

std::unexpected<std::string> system_error(int code) {
  return std::unexpected(system::error_text(code));
}

// ".<name>.<8 letters or digits>.tmp": hidden, and never the name of the user's own file.
std::string temporary_name(std::string_view fileName) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = ".";
  name.append(fileName);
  name.push_back('.');
  std::uniform_int_distribution<std::size_t> pick(0, kRandomAlphabet.size() - 1);
  for (std::size_t i = 0; i < kRandomLength; ++i) name.push_back(kRandomAlphabet[pick(random)]);
  name.append(kTemporarySuffix);
  return name;
}

// The file that the path names in the end: a symbolic link is followed, so that replacing the
// file keeps the link. A link whose target is missing (a disk that is not mounted) is refused:
// writing would put a new file in the link's place, away from the user's own.
std::expected<std::filesystem::path, std::string> final_target(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
  auto target = std::filesystem::canonical(path, error);
  if (error) {
    std::error_code ignored;
    return std::unexpected(error.message() + " (the link points to " +
                           std::filesystem::read_symlink(path, ignored).native() + ")");
  }
  return target;
}

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::optional<std::string> too_long_to_replace(const std::filesystem::path& path) {
  // The limits of the usual file systems for one name, and of the system for a whole path (its
  // count holds the NUL at the end).
  constexpr std::size_t kLongestName = NAME_MAX - kTemporaryExtra;
  constexpr std::size_t kLongestPath = PATH_MAX - 1 - kTemporaryExtra;
  const auto tooLong = [](const std::string& what, std::size_t length, std::size_t longest) {
    return "its " + what + " is " + std::to_string(length) +
           " bytes long, and a file that is replaced safely may have a " + what + " of at most " +
           std::to_string(longest) + " bytes (the temporary file written beside it has a " + what + " " +
           std::to_string(kTemporaryExtra) + " bytes longer)";
  };
  if (const std::size_t name = path.filename().native().size(); name > kLongestName)
    return tooLong("file name", name, kLongestName);
  if (path.native().size() > kLongestPath) return tooLong("path", path.native().size(), kLongestPath);
  return std::nullopt;
}

bool is_temporary_for(std::string_view name, std::string_view fileName) {
  const std::size_t length = fileName.size() + kTemporaryExtra;
  if (name.size() != length || !name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  if (name.substr(1, fileName.size()) != fileName || name[1 + fileName.size()] != '.') return false;
  for (char c : name.substr(2 + fileName.size(), kRandomLength)) {
    if (kRandomAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view text) {
  const auto followed = final_target(path);
  if (!followed) return std::unexpected(followed.error());
  const std::filesystem::path& target = *followed;
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(error.message());

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;

  std::filesystem::path temporary;
  UniqueFd file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temporary = folder / temporary_name(target.filename().native());
    file = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file && errno != EEXIST) return system_error(errno);
  }
  if (!file) return system_error(EEXIST);

  auto fail = [&](int code) {
    file.reset();
    ::unlink(temporary.c_str());
    return system_error(code);
  };
  if (exists) (void)::fchmod(file.get(), old.st_mode & 07777);
  if (auto written = write_all(file.get(), text); !written) {
    file.reset();
    ::unlink(temporary.c_str());
    return written;
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  if (const int closed = file.close(); closed != 0) return fail(closed);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);

  // The rename lives in the folder's own data; without this a power cut could bring back the
  // old name. File systems that cannot flush a folder say so with EINVAL.
  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory && ::fsync(directory.get()) != 0 && errno != EINVAL) return system_error(errno);
  return {};
}

void remove_leftover_temporaries(const std::filesystem::path& path) {
  const auto followed = final_target(path);
  if (!followed) return;
  const std::filesystem::path& target = *followed;
  const std::string fileName = target.filename().native();
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!is_temporary_for(entry->path().filename().native(), fileName)) continue;
    std::error_code ignored;
    if (entry->is_regular_file(ignored) && !entry->is_symlink(ignored))
      std::filesystem::remove(entry->path(), ignored);
  }
}

}  // namespace kestrune::store
