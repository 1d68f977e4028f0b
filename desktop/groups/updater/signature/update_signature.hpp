#pragma once
// The update's signature check as the configuration and the manifest give it: the public key
// and the signature are each the Base64 text of a whole minisign file.
#include <expected>
#include <string>
#include <string_view>

#include "groups/updater/download/archive_source.hpp"

namespace kestrune::updater {

std::expected<void, std::string> verify_update_signature(const ArchiveSource& archive,
                                                         std::string_view signatureText,
                                                         std::string_view publicKeyText);

}  // namespace kestrune::updater
