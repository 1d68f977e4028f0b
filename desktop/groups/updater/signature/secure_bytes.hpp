#pragma once
// Key material in memory that libsodium guards (sodium_malloc) and wipes when released.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kestrune::updater {

class SecureBytes {
 public:
  explicit SecureBytes(std::span<const std::uint8_t> bytes);
  SecureBytes(SecureBytes&&) noexcept = default;
  SecureBytes& operator=(SecureBytes&&) noexcept = default;

  std::span<const std::uint8_t> bytes() const { return {m_data.get(), m_size}; }

 private:
  struct Release {
    std::size_t size = 0;
    void operator()(std::uint8_t* data) const;
  };
  std::unique_ptr<std::uint8_t, Release> m_data;
  std::size_t m_size = 0;
};

}  // namespace kestrune::updater
