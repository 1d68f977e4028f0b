#include "groups/fs/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <variant>

#include "system/error_text.hpp"
#include "system/folder_handle.hpp"
#include "system/unique_fd.hpp"

namespace kestrune::fs {

using system::UniqueFd;

namespace {

std::string open_failed(std::string_view shown, int code) {
  return "failed to open file at path: " + std::string(shown) + " with error: " + system::numbered_error_text(code);
}

std::string write_failed(std::string_view shown, const std::string& description) {
  return "failed to write bytes to file at path: " + std::string(shown) + " with error: " + description;
}

// The kind of a file that is not a regular file, in the words `stat` uses for it.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "fifo";
  if (S_ISCHR(mode)) return "character special file";
  if (S_ISBLK(mode)) return "block special file";
  if (S_ISSOCK(mode)) return "socket";
  return "special file";
}

// Only regular files are written: a pipe would hold the writer until someone reads it, a
// device is not the user's document. A folder gets the system's own refusal.
std::expected<void, std::string> regular_or_refused(std::string_view shown, mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::unexpected(open_failed(shown, EISDIR));
  return std::unexpected("failed to open file at path: " + std::string(shown) +
                         " with error: not a regular file: " + kind_of(mode));
}

// Every byte, repeating a write cut short by a signal and going on after a partial one; a write
// that takes nothing is an error rather than an endless loop. The error is its description.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system::numbered_error_text(errno));
    }
    if (wrote == 0) return std::unexpected(std::string("failed to write whole buffer"));
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// The folder the target lies in, opened one component at a time without following a link on
// the way. The scope judged the target with its links resolved; a folder on that path that has
// since become a link (to somewhere never granted) stops the write instead of redirecting it.
UniqueFd open_folder(const std::filesystem::path& folder) {
  UniqueFd current(system::open_folder_handle(AT_FDCWD, folder.is_absolute() ? "/" : ".", true));
  for (const auto& component : folder.relative_path()) {
    if (current.get() < 0) break;
    if (component.empty() || component == ".") continue;
    current = UniqueFd(system::open_folder_handle(current.get(), component.c_str(), false));
  }
  return current;
}

// Opens an entry of `folder` for writing without waiting for a reader (a pipe) or following a
// link, and makes sure that what was opened is a regular file (on which the open's not-waiting
// flag changes nothing). What the check saw of the file is left in `opened`.
std::expected<UniqueFd, std::string> open_regular(int folder, const std::string& name, int flags, mode_t mode,
                                                  std::string_view shown, struct stat& opened) {
  UniqueFd file(::openat(folder, name.c_str(), flags | O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0) return std::unexpected(open_failed(shown, errno));
  if (::fstat(file.get(), &opened) != 0) return std::unexpected(open_failed(shown, errno));
  if (auto regular = regular_or_refused(shown, opened.st_mode); !regular) return std::unexpected(regular.error());
  return file;
}

// Appending, exclusive creation, or the old file kept as the same file: its content is written
// over from the start, cut to the new length only once every byte is there, and flushed. A
// failure part-way leaves at least as much as the file had, never an emptied file.
std::expected<void, std::string> write_over(UniqueFd file, std::string_view shown,
                                            std::span<const std::uint8_t> bytes, bool appending) {
  if (auto written = write_all(file.get(), bytes); !written) {
    return std::unexpected(write_failed(shown, written.error()));
  }
  if (!appending && ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) {
    return std::unexpected(write_failed(shown, system::numbered_error_text(errno)));
  }
  if (::fsync(file.get()) != 0) return std::unexpected(write_failed(shown, system::numbered_error_text(errno)));
  if (const int closed = file.close(); closed != 0) return std::unexpected(write_failed(shown, system::numbered_error_text(closed)));
  return {};
}

// A new, hidden file beside the target; its name is free when made (O_EXCL).
UniqueFd create_beside(int folder, const std::string& name, mode_t mode, std::string& made) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(random()));
    made = "." + name + "." + suffix + ".part";
    UniqueFd fd(::openat(folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

void sync_folder(int folder) {
  UniqueFd directory(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened; a folder that cannot be flushed is no reason to report a failure.
  if (directory.get() >= 0) (void)::fsync(directory.get());
}

// What a replacement beside the target could not keep: the folder refuses new entries, or the
// replacement cannot be given the old file's owner and group.
struct KeepInPlace {};

// Writes a new file beside the target and renames it over the target, so that a write that
// fails part-way leaves the old file (or no file) as it was. `existing` is the old file's
// status when there is one, whose mode, owner and group the new file takes.
std::expected<void, std::variant<KeepInPlace, std::string>> replace_beside(
    int folder, const std::string& name, std::string_view shown, std::span<const std::uint8_t> bytes,
    const WriteOptions& options, const struct stat* existing) {
  using Failure = std::variant<KeepInPlace, std::string>;
  std::string partName;
  UniqueFd part(
      create_beside(folder, name, existing != nullptr ? 0600 : static_cast<mode_t>(options.mode), partName));
  if (part.get() < 0) {
    if (existing != nullptr && (errno == EACCES || errno == EPERM)) return std::unexpected(Failure(KeepInPlace{}));
    return std::unexpected(Failure(open_failed(shown, errno)));
  }
  auto drop = [&] { ::unlinkat(folder, partName.c_str(), 0); };
  auto fail = [&](const std::string& description) {
    drop();
    return std::unexpected(Failure(write_failed(shown, description)));
  };
  if (existing != nullptr) {
    struct stat made {};
    if (::fstat(part.get(), &made) != 0) return fail(system::numbered_error_text(errno));
    if ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
        ::fchown(part.get(), existing->st_uid, existing->st_gid) != 0) {
      drop();
      return std::unexpected(Failure(KeepInPlace{}));
    }
    if (::fchmod(part.get(), existing->st_mode & 07777) != 0) return fail(system::numbered_error_text(errno));
  }
  if (auto written = write_all(part.get(), bytes); !written) return fail(written.error());
  // Flushed before the rename, so that after a crash the name holds either the old or the new
  // text, never an empty file.
  if (::fsync(part.get()) != 0) return fail(system::numbered_error_text(errno));
  if (const int closed = part.close(); closed != 0) return fail(system::numbered_error_text(closed));
  if (::renameat(folder, partName.c_str(), folder, name.c_str()) != 0) {
    // A folder with the sticky bit lets only the owner replace a file; the content can still go in.
    if (existing != nullptr && (errno == EACCES || errno == EPERM)) {
      drop();
      return std::unexpected(Failure(KeepInPlace{}));
    }
    return fail(system::numbered_error_text(errno));
  }
  sync_folder(folder);
  return {};
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view shown,
                                            std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return std::unexpected(open_failed(shown, EISDIR));
  UniqueFd folder = open_folder(target.parent_path());
  if (folder.get() < 0) return std::unexpected(open_failed(shown, errno));

  struct stat existing {};
  const bool exists = ::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  const bool link = exists && S_ISLNK(existing.st_mode);
  if (exists && !link) {
    if (auto regular = regular_or_refused(shown, existing.st_mode); !regular) return regular;
  }

  if (options.append || options.createNew) {
    int flags = options.append ? O_APPEND : 0;
    if (options.createNew) {
      flags |= O_CREAT | O_EXCL;
    } else if (options.create) {
      flags |= O_CREAT;
    }
    struct stat opened {};
    auto file = open_regular(folder.get(), name, flags, static_cast<mode_t>(options.mode), shown, opened);
    if (!file) return std::unexpected(file.error());
    return write_over(std::move(*file), shown, bytes, options.append);
  }

  if (!exists || link) {
    // A link left at the target (its end is missing, or it changed after the check) is
    // replaced by the file, never followed.
    if (!options.create) return std::unexpected(open_failed(shown, ENOENT));
    auto replaced = replace_beside(folder.get(), name, shown, bytes, options, nullptr);
    if (!replaced) return std::unexpected(std::get<std::string>(replaced.error()));
    return {};
  }

  // The old file must be writable, as it would have to be for a write in place; opening it
  // tells, with the system's own reason when it is not.
  struct stat opened {};
  auto file = open_regular(folder.get(), name, 0, 0, shown, opened);
  if (!file) return std::unexpected(file.error());
  // Another name for the same file (a hard link) would keep the old text after a rename, so such
  // a file is written in place; so is one the folder or its ownership will not let be replaced.
  if (opened.st_nlink == 1) {
    auto replaced = replace_beside(folder.get(), name, shown, bytes, options, &opened);
    if (replaced) return {};
    if (auto* text = std::get_if<std::string>(&replaced.error())) return std::unexpected(*text);
  }
  return write_over(std::move(*file), shown, bytes, /*appending=*/false);
}

}  // namespace kestrune::fs
