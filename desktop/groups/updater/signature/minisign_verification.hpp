#pragma once
// Reading minisign's public-key and signature files and checking a file against them with
// libsodium, in the order a careful verifier keeps: strict parsing (exact prefixes, exact
// decoded lengths, known algorithms), the key id, the signature over the file (over its
// BLAKE2b-512 digest for "ED", over the bytes themselves for the legacy "Ed"), and last the
// global signature over the signature and the trusted comment.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "groups/updater/download/archive_source.hpp"
#include "groups/updater/signature/secure_bytes.hpp"

namespace kestrune::updater {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";
inline constexpr std::string_view kOtherKey = "The signature was created with a different key than the one provided";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId keyId{};
  SecureBytes key;  // 32 bytes of Ed25519 public key
};

struct MinisignSignature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> globalSignature{};
};

// The text of a public-key file: an untrusted comment line, then the key line.
std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view fileText);
// The text of a signature file: untrusted comment, signature, trusted comment, global signature.
std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view fileText);

// The prehashed form reads the file a block at a time; the legacy form needs it whole.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 const ArchiveSource& file);

}  // namespace kestrune::updater
