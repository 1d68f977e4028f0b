/*
 * Copies key bytes into sodium_malloc memory when constructed; the Release deleter keeps the size,
 * so it can wipe the whole block before freeing it.
 */
#include "groups/updater/signature/secure_bytes.hpp"

#include <algorithm>
#include <new>

#include <sodium.h>

namespace kestrune::updater {

SecureBytes::SecureBytes(std::span<const std::uint8_t> bytes)
    : m_data(nullptr, Release{bytes.size()}), m_size(bytes.size()) {
  if (sodium_init() < 0) throw std::bad_alloc();
  // At least one byte is allocated, so an empty input still gets a block.
  auto* data = static_cast<std::uint8_t*>(sodium_malloc(std::max<std::size_t>(bytes.size(), 1)));
  if (data == nullptr) throw std::bad_alloc();
  std::copy(bytes.begin(), bytes.end(), data);
  m_data.reset(data);
}

void SecureBytes::Release::operator()(std::uint8_t* data) const {
  sodium_memzero(data, size);
  sodium_free(data);
}

}  // namespace kestrune::updater
