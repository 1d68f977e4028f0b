/*
 * Swaps the two folders with one renameat2 call using RENAME_EXCHANGE, and hands back errno as a
 * generic error when it fails.
 */
#include "system/folder_exchange.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace kestrune::system {

std::error_code exchange_folders(const std::filesystem::path& first, const std::filesystem::path& second) {
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

}  // namespace kestrune::system
