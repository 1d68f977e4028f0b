#include "groups/updater/install/bundle_version.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include <plist/plist.h>

#include "context/application_folder_layout.hpp"

namespace kestrune::updater {
namespace {

// An application folder's property list is a few kilobytes; a larger file is not one.
constexpr off_t kLargestInfoList = 1 << 20;

struct PlistRelease {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistRelease>;

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

std::string system_failure(const std::filesystem::path& path) {
  return "cannot read `" + path.string() + "`: " + std::generic_category().message(errno);
}

std::expected<std::string, std::string> read_info_list(const std::filesystem::path& path) {
  FileDescriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(system_failure(path));
  struct stat status {};
  if (fstat(file.fd, &status) != 0) return std::unexpected(system_failure(path));
  if (!S_ISREG(status.st_mode)) return std::unexpected("`" + path.string() + "` is not a file");
  if (status.st_size > kLargestInfoList) {
    return std::unexpected("`" + path.string() + "` is larger than " + std::to_string(kLargestInfoList) +
                           " bytes");
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(system_failure(path));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::expected<SemanticVersion, std::string> bundle_version(const std::filesystem::path& applicationFolder) {
  const auto path = ApplicationFolderLayout(applicationFolder).info_list();
  auto bytes = read_info_list(path);
  if (!bytes) return std::unexpected(bytes.error());
  plist_t parsed = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &parsed);
  PlistNode root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    return std::unexpected("`" + path.string() + "` is not a property list");
  }
  plist_t entry = plist_dict_get_item(root.get(), "CFBundleShortVersionString");
  std::uint64_t length = 0;
  const char* text = entry != nullptr && plist_get_node_type(entry) == PLIST_STRING
                         ? plist_get_string_ptr(entry, &length)
                         : nullptr;
  if (text == nullptr) return std::unexpected("`" + path.string() + "` names no CFBundleShortVersionString");
  auto version = SemanticVersion::parse(std::string_view(text, length));
  if (!version) return std::unexpected("`" + path.string() + "` has no valid version: " + version.error());
  return version;
}

}  // namespace kestrune::updater
