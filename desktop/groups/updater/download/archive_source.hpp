#pragma once
// An update archive as the signature check and the extraction read it: bytes already in memory,
// or the file a download wrote, read a block at a time so that no archive, however large, is
// ever held in memory whole.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrune::updater {

// The whole archive as one span, for the one reader that needs it so (the legacy signature form
// signs the bytes themselves). A file is mapped, not copied: its pages stay the file's.
class WholeArchive {
 public:
  WholeArchive(std::span<const std::uint8_t> bytes, void* mapping) : m_bytes(bytes), m_mapping(mapping) {}
  WholeArchive(WholeArchive&& other) noexcept;
  WholeArchive& operator=(WholeArchive&&) = delete;
  ~WholeArchive();
  std::span<const std::uint8_t> bytes() const { return m_bytes; }

 private:
  std::span<const std::uint8_t> m_bytes;
  void* m_mapping = nullptr;  // owned when set
};

class ArchiveSource {
 public:
  // Bytes convert on their own, so that callers holding an archive in memory pass it as it is.
  ArchiveSource() = default;  // no bytes at all
  ArchiveSource(std::span<const std::uint8_t> bytes) : m_source(bytes) {}
  ArchiveSource(const std::vector<std::uint8_t>& bytes) : m_source(std::span(bytes)) {}
  explicit ArchiveSource(std::filesystem::path file) : m_source(std::move(file)) {}

  // None when the archive is in memory.
  const std::filesystem::path* file() const { return std::get_if<std::filesystem::path>(&m_source); }
  // Empty when the archive is a file.
  std::span<const std::uint8_t> bytes() const;

  // Hands the archive to `take` block by block, in order. A file that cannot be read fails with
  // "I/O error: " and the system's text.
  std::expected<void, std::string> read_blocks(const std::function<void(std::span<const std::uint8_t>)>& take) const;
  std::expected<WholeArchive, std::string> whole() const;

 private:
  std::variant<std::span<const std::uint8_t>, std::filesystem::path> m_source;
};

}  // namespace kestrune::updater
