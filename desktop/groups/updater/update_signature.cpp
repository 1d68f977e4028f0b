/*
 * Verifies an update archive from a key text and a signature text, each the Base64 of a whole
 * minisign file. A local UTF-8 check decides whether the decoded bytes can be such a file before
 * the minisign readers parse them. Verification of the archive comes last.
 */
#include "groups/updater/update_signature.hpp"

#include <vector>

#include "groups/updater/base64_text.hpp"
#include "groups/updater/minisign_verification.hpp"

namespace kestrune::updater {
namespace {

// Walks the input one code point at a time: the lead byte gives the sequence length and the top
// bits, and each continuation byte must have the form 10xxxxxx.
bool is_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2;
      point = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      point = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the input is refused.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      point = (point << 6) | (bytes[i + k] & 0x3f);
    }
    // The table is indexed by sequence length. It refuses overlong forms (C0 80 decodes to 0,
    // below 0x80), the surrogates D800 to DFFF, and points above 0x10FFFF.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

// A minisign file given as Base64 text, decoded to the file's own text.
std::expected<std::string, std::string> decode_file_text(std::string_view text) {
  auto bytes = decode_base64(text);
  if (!bytes) return std::unexpected(bytes.error());
  if (!is_utf8(*bytes)) {
    return std::unexpected("`" + std::string(text) +
                           "` does not decode to a minisign file: make sure it is valid Base64 and that the "
                           "signature is the contents of the .sig file the packaging step produced");
  }
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<void, std::string> verify_update_signature(const ArchiveSource& archive,
                                                         std::string_view signatureText,
                                                         std::string_view publicKeyText) {
  auto keyFile = decode_file_text(publicKeyText);
  if (!keyFile) return std::unexpected(keyFile.error());
  auto signatureFile = decode_file_text(signatureText);
  if (!signatureFile) return std::unexpected(signatureFile.error());

  auto key = read_minisign_public_key(*keyFile);
  if (!key) return std::unexpected(key.error());
  auto signature = read_minisign_signature(*signatureFile);
  if (!signature) return std::unexpected(signature.error());
  return verify_minisign(*key, *signature, archive);
}

}  // namespace kestrune::updater
