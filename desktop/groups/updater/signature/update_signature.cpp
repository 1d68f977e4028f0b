/*
 * Verifies an update archive against a key text and a signature text, each the Base64 of a whole
 * minisign file. Each text is decoded and checked to be UTF-8 before the minisign readers parse
 * it. The archive itself is checked last, and the first failing step's error is returned.
 */
#include "groups/updater/signature/update_signature.hpp"

#include <vector>

#include "groups/updater/signature/base64_text.hpp"
#include "groups/updater/signature/minisign_verification.hpp"
#include "text/utf8.hpp"

namespace kestrune::updater {
namespace {

// A minisign file given as Base64 text, decoded to the file's own text.
std::expected<std::string, std::string> decode_file_text(std::string_view text) {
  auto bytes = decode_base64(text);
  if (!bytes) return std::unexpected(bytes.error());
  // Valid Base64 that is not UTF-8 cannot be a minisign file; the message quotes the given text so
  // the wrong value can be found.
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
  // The key is decoded before the signature, so a bad key is reported even when the signature is
  // bad as well.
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
