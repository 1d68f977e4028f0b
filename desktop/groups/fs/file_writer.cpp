#include "groups/fs/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace kestrune::fs {

namespace {

// The system's description of an error and its number, as the page is shown them.
std::string os_error(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = ::strerror_r(code, buffer, sizeof(buffer));
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string open_failed(std::string_view shown, int code) {
  return "failed to open file at path: " + std::string(shown) + " with error: " + os_error(code);
}

std::string write_failed(std::string_view shown, const std::string& description) {
  return "failed to write bytes to file at path: " + std::string(shown) + " with error: " + description;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now, so that the caller sees the error of the close itself; 0 or errno.
  int close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};

// Every byte, repeating a write cut short by a signal and going on after a partial one; a write
// that takes nothing is an error rather than an endless loop. The error is its description.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (wrote == 0) return std::unexpected(std::string("failed to write whole buffer"));
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

std::expected<void, std::string> write_in_place(const std::filesystem::path& target, std::string_view shown,
                                                std::span<const std::uint8_t> bytes,
                                                const WriteOptions& options) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  if (options.createNew) {
    flags |= O_CREAT | O_EXCL;
  } else if (options.create) {
    flags |= O_CREAT;
  }
  flags |= options.append ? O_APPEND : O_TRUNC;
  FileDescriptor file(::open(target.c_str(), flags, static_cast<mode_t>(options.mode)));
  if (file.get() < 0) return std::unexpected(open_failed(shown, errno));
  if (auto written = write_all(file.get(), bytes); !written) {
    return std::unexpected(write_failed(shown, written.error()));
  }
  if (const int closed = file.close(); closed != 0)
    return std::unexpected(write_failed(shown, os_error(closed)));
  return {};
}

// A new, hidden file beside the target; its name is free when made (O_EXCL).
int create_beside(const std::filesystem::path& target, mode_t mode, std::filesystem::path& made) {
  std::random_device random;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(random()));
    made = folder / ("." + target.filename().string() + "." + suffix + ".part");
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void sync_folder(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened; a folder that cannot be flushed is no reason to report a failure.
  if (directory.get() >= 0) (void)::fsync(directory.get());
}

std::expected<void, std::string> replace_whole(const std::filesystem::path& target, std::string_view shown,
                                               std::span<const std::uint8_t> bytes,
                                               const WriteOptions& options, const struct stat* existing) {
  if (existing != nullptr) {
    // The old file must be writable, as it would have to be for a write in place; opening it
    // without cutting it tells, with the system's own reason when it is not.
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (probe.get() < 0) return std::unexpected(open_failed(shown, errno));
  } else if (!options.create) {
    return std::unexpected(open_failed(shown, ENOENT));
  }

  std::filesystem::path partPath;
  FileDescriptor part(
      create_beside(target, existing != nullptr ? 0600 : static_cast<mode_t>(options.mode), partPath));
  if (part.get() < 0) return std::unexpected(open_failed(shown, errno));
  auto fail = [&](const std::string& description) {
    ::unlink(partPath.c_str());
    return std::unexpected(write_failed(shown, description));
  };
  if (existing != nullptr) {
    // Root may hand the file back to its owner; anyone else keeps the owner it had or gets the
    // file as their own, which is what the replacement of a file one may write can give.
    (void)::fchown(part.get(), existing->st_uid, existing->st_gid);
    if (::fchmod(part.get(), existing->st_mode & 07777) != 0) return fail(os_error(errno));
  }
  if (auto written = write_all(part.get(), bytes); !written) return fail(written.error());
  // Flushed before the rename, so that after a crash the name holds either the old or the new
  // text, never an empty file.
  if (::fsync(part.get()) != 0) return fail(os_error(errno));
  if (const int closed = part.close(); closed != 0) return fail(os_error(closed));
  if (::rename(partPath.c_str(), target.c_str()) != 0) return fail(os_error(errno));
  sync_folder(target);
  return {};
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view shown,
                                            std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options) {
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  const bool symlink = exists && S_ISLNK(existing.st_mode);
  if (options.append || options.createNew || (exists && !symlink && !S_ISREG(existing.st_mode))) {
    return write_in_place(target, shown, bytes, options);
  }
  // A link left at the target (its end is missing, or it changed after the check) is replaced
  // by the file, never followed.
  return replace_whole(target, shown, bytes, options, exists && !symlink ? &existing : nullptr);
}

}  // namespace kestrune::fs
