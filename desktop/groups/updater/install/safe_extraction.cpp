#include "groups/updater/install/safe_extraction.hpp"

#include <memory>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>

#include "groups/updater/install/archive_entry_path.hpp"

namespace kestrune::updater {
namespace {

struct ReaderRelease {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterRelease {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
using ArchiveReader = std::unique_ptr<archive, ReaderRelease>;
using DiskWriter = std::unique_ptr<archive, WriterRelease>;

// The disk writer refuses ".." and writing through any link, and restores no owner and no
// set-id bits. It is handed absolute destinations inside the extraction folder, so its refusal
// of absolute names cannot be switched on; the entry's own name is refused before joining
// instead (path_below_top_folder).
constexpr int kExtractFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_TIME;

std::string archive_text(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown archive error";
}

// The tar reader's own text names the entry and where it was to go, and no more; each call still
// says why it refuses, for whoever reads the code.
std::string unpack_failure(std::string_view entry, const std::filesystem::path& destination,
                           [[maybe_unused]] std::string_view reason) {
  return "failed to unpack `" + std::string(entry) + "` into `" + destination.string() + "`";
}

std::expected<void, std::string> copy_data(archive* reader, archive* writer) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_OK) return std::unexpected(archive_text(reader));
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_OK) {
      return std::unexpected(archive_text(writer));
    }
  }
}

}  // namespace

std::expected<void, std::string> extract_update_archive(const ArchiveSource& archive,
                                                        const std::filesystem::path& folder) {
  std::error_code error;
  // Resolved once, so that the writer's link check finds no link on the way to the folder.
  const auto root = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected(error.message());

  ArchiveReader reader(archive_read_new());
  DiskWriter writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected("could not start the archive reader");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), kExtractFlags);
  const int opened = archive.file() != nullptr
                         ? archive_read_open_filename(reader.get(), archive.file()->c_str(), 64 * 1024)
                         : archive_read_open_memory(reader.get(), archive.bytes().data(), archive.bytes().size());
  if (opened != ARCHIVE_OK) {
    return std::unexpected(archive_text(reader.get()));
  }

  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return std::unexpected(archive_text(reader.get()));

    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto relative = path_below_top_folder(name);
    if (!relative) return std::unexpected(unpack_failure(name, root, relative.error()));
    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (!*relative) {
      // The top folder itself; anything else beside it would have nowhere to go.
      if (type == AE_IFDIR && hardlink == nullptr) continue;
      return std::unexpected(unpack_failure(name, root, "the entry is not inside the archive's top folder"));
    }
    const auto destination = root / **relative;

    if (hardlink != nullptr) {
      auto target = path_below_top_folder(hardlink);
      if (!target || !*target) {
        return std::unexpected(unpack_failure(name, destination, "the hard link leads out of its folder"));
      }
      // A hard link to a symbolic link is a second symbolic link with the same text at another
      // place, where a relative target that stayed inside may lead out.
      const auto linked = root / **target;
      if (std::filesystem::symlink_status(linked, error).type() == std::filesystem::file_type::symlink) {
        return std::unexpected(unpack_failure(name, destination, "the hard link's target is a symbolic link"));
      }
      archive_entry_set_hardlink(entry, linked.c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_target_stays_inside(**relative, target)) {
        return std::unexpected(unpack_failure(name, destination, "the symbolic link leads out of its folder"));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected(unpack_failure(name, destination, "the entry is neither a file, a folder nor a link"));
    }

    archive_entry_set_pathname(entry, destination.c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_OK) {
      return std::unexpected(unpack_failure(name, destination, archive_text(writer.get())));
    }
    if (archive_entry_size(entry) > 0) {
      if (auto copied = copy_data(reader.get(), writer.get()); !copied) {
        return std::unexpected(unpack_failure(name, destination, copied.error()));
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_OK) {
      return std::unexpected(unpack_failure(name, destination, archive_text(writer.get())));
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return std::unexpected(archive_text(writer.get()));
  return {};
}

}  // namespace kestrune::updater
