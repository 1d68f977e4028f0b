/*
 * Parses minisign public-key and signature texts into fixed-size fields and checks a file against
 * them with libsodium. Both readers split the text into lines, require exact comment prefixes and
 * decode each Base64 line to an exact length. Any other layout is refused as an encoding error
 * before any cryptography runs. verify_minisign then compares the key ids and checks the Ed25519
 * signature, over either the file's BLAKE2b-512 digest or the whole file. Only after that does it
 * check the global signature over the signature and the trusted comment.
 */
#include "groups/updater/signature/minisign_verification.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include <sodium.h>

#include "groups/updater/signature/base64_text.hpp"

namespace kestrune::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// These are the two-byte algorithm tags that open a decoded key or signature line; a key is
// accepted only with the legacy tag, while a signature may carry either.
constexpr std::array<std::uint8_t, 2> kLegacyAlgorithm = {'E', 'd'};
constexpr std::array<std::uint8_t, 2> kPrehashedAlgorithm = {'E', 'D'};

// Splits at line feeds, dropping a carriage return before each and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // When the last line has no line feed, find returns npos, and the min turns it into the text's
    // length.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::optional<std::vector<std::uint8_t>> decode_exactly(std::string_view line, std::size_t size) {
  auto bytes = decode_base64(line);
  // A decode that succeeds but gives any other length is refused in the same way as bad Base64.
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

bool is_algorithm(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 2>& algorithm) {
  return std::equal(algorithm.begin(), algorithm.end(), bytes.begin());
}

void ensure_sodium() {
  // sodium_init returns 0 on the first call and 1 once already set up, so calling it before every
  // verification is harmless; only a negative result counts as failure.
  if (sodium_init() < 0) throw std::bad_alloc();
}

}  // namespace

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view fileText) {
  const auto lines = lines_of(fileText);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::unexpected(std::string(kInvalidEncoding));
  // The 42 decoded bytes are 2 algorithm bytes, an 8-byte key id, then the 32-byte Ed25519 public
  // key.
  auto bytes = decode_exactly(lines[1], 2 + 8 + 32);
  if (!bytes) return std::unexpected(std::string(kInvalidEncoding));
  if (!is_algorithm(*bytes, kLegacyAlgorithm)) return std::unexpected(std::string(kUnsupportedAlgorithm));
  MinisignPublicKey key{{}, SecureBytes(std::span(*bytes).subspan(10, 32))};
  std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
  // The decoded copy is wiped once the key bytes sit in guarded memory.
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view fileText) {
  const auto lines = lines_of(fileText);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected(std::string(kInvalidEncoding));
  }
  // The signature line decodes to 74 bytes: the algorithm, the key id and the 64-byte signature.
  // The global signature line decodes to its 64 bytes alone.
  const auto signatureBytes = decode_exactly(lines[1], 2 + 8 + 64);
  const auto globalBytes = decode_exactly(lines[3], 64);
  if (!signatureBytes || !globalBytes) return std::unexpected(std::string(kInvalidEncoding));

  MinisignSignature signature;
  if (is_algorithm(*signatureBytes, kPrehashedAlgorithm)) {
    signature.prehashed = true;
  } else if (is_algorithm(*signatureBytes, kLegacyAlgorithm)) {
    signature.prehashed = false;
  } else {
    return std::unexpected(std::string(kUnsupportedAlgorithm));
  }
  std::copy_n(signatureBytes->begin() + 2, 8, signature.keyId.begin());
  std::copy_n(signatureBytes->begin() + 10, 64, signature.signature.begin());
  signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(globalBytes->begin(), 64, signature.globalSignature.begin());
  return signature;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 const ArchiveSource& file) {
  ensure_sodium();
  // A key-id mismatch is reported before any reading or hashing, so a file signed by another key
  // gets its own message.
  if (signature.keyId != key.keyId) return std::unexpected(std::string(kOtherKey));

  const unsigned char* publicKey = key.key.bytes().data();
  int verified = -1;
  if (signature.prehashed) {
    crypto_generichash_state state;
    // Passing no key and 64 output bytes gives the unkeyed BLAKE2b-512 digest that the "ED" form
    // signs.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    auto read = file.read_blocks([&](std::span<const std::uint8_t> block) {
      crypto_generichash_update(&state, block.data(), block.size());
    });
    if (!read) return std::unexpected(read.error());
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    // crypto_sign_verify_detached returns 0 only for a valid signature; verified starts at -1 so
    // no path passes by default.
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), publicKey);
  } else {
    auto whole = file.whole();
    if (!whole) return std::unexpected(whole.error());
    const auto bytes = whole->bytes();
    verified = crypto_sign_verify_detached(signature.signature.data(), bytes.data(), bytes.size(), publicKey);
  }
  if (verified != 0) return std::unexpected(std::string(kVerificationFailed));

  // The trusted comment is only trustworthy once the global signature over it holds.
  std::vector<std::uint8_t> signedComment(signature.signature.begin(), signature.signature.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.globalSignature.data(), signedComment.data(), signedComment.size(),
                                  publicKey) != 0) {
    return std::unexpected(std::string(kVerificationFailed));
  }
  return {};
}

}  // namespace kestrune::updater
