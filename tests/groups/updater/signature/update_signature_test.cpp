/*
 * Tests Base64 decoding and minisign verification of update archives. The fixture makes two key
 * sets once per suite: `s_keys` signs and verifies, while `s_otherKeys` supplies signatures from
 * an unrecognised key. A signature reaches `verify_update_signature` as the manifest gives it: the
 * four-line signature file, Base64-encoded as a whole. Tests split that file into lines, change a
 * line or a byte, and re-encode it to reach each failure. Archives are checked both in memory and
 * as files read from disk.
 */
#include "groups/updater/signature/update_signature.hpp"

#include <gtest/gtest.h>

#include "groups/updater/signature/base64_text.hpp"
#include "groups/updater/signature/minisign_verification.hpp"
#include "groups/updater/updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;

TEST(Base64Text, DecodesCanonicalTextAndRefusesEveryMalformedForm) {
  struct Case {
    std::string text;
    std::string expected;  // the decoded bytes, or the error text
    bool ok;
  };
  // Decoding is strict: padding is allowed only at the very end, unused low bits must be zero
  // ("aGl="), and a trailing newline is refused. Symbol errors give the byte value and offset,
  // e.g. '*' (42) at offset 2 of "aG*s".
  const Case cases[] = {
      {"", "", true},
      {"aGk=", "hi", true},
      {"aGVsbG8=", "hello", true},
      {"aGVsbG8h", "hello!", true},
      {"aG*s", "Invalid symbol 42, offset 2.", false},
      {"aGk=aGk=", "Invalid symbol 61, offset 3.", false},
      {"aGVsb", "Invalid input length: 5", false},
      {"aGl=", "Invalid last symbol 108, offset 2.", false},
      {"aGk", "Invalid padding", false},
      {"aGk==", "Invalid padding", false},
      {"aGk=\n", "Invalid symbol 61, offset 3.", false},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64(c.text);
    ASSERT_EQ(decoded.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.expected) << c.text;
    } else {
      EXPECT_EQ(decoded.error(), c.expected) << c.text;
    }
  }
}

class UpdateSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created in `SetUpTestSuite` and deleted in `TearDownTestSuite`, so every test in the suite
    // shares the same two key sets.
    s_keys = new MinisignKeys();
    s_otherKeys = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete s_keys;
    delete s_otherKeys;
  }
  static MinisignKeys* s_keys;
  static MinisignKeys* s_otherKeys;
};
MinisignKeys* UpdateSignature::s_keys = nullptr;
MinisignKeys* UpdateSignature::s_otherKeys = nullptr;

// The lines of a signature file: untrusted comment, signature, trusted comment, global signature.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  // `getline` drops each newline and leaves no empty final entry, so `join_lines` below restores a
  // text that ended in "\n" exactly.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Every kind of signature, with the trusted comment intact or altered and the archive intact or
// with one byte flipped: only a valid signature over the intact archive and comment verifies.
TEST_F(UpdateSignature, OnlyAValidSignatureOverTheIntactArchiveAndCommentVerifies) {
  const ByteVector archive = make_tar_gz({folder_entry("Kestrune.app/"), file_entry("Kestrune.app/a", "new")});
  ByteVector flipped = archive;
  // Flipping the lowest bit of the middle byte changes the archive by a single bit.
  flipped[flipped.size() / 2] ^= 0x01;

  const std::string valid = s_keys->sign(archive);
  // A prehashed signature relabelled as the legacy algorithm: the signed digest is then checked
  // as if it were the archive.
  auto relabelled = lines_of(valid);
  {
    auto bytes = decode_base64(relabelled[1]).value();
    // Byte 1 of the decoded signature line selects the algorithm; the legacy test below shows that
    // genuine legacy signatures carry 'd' there.
    bytes[1] = 'd';
    relabelled[1] = base64(std::string(bytes.begin(), bytes.end()));
  }
  // Errors are listed for the intact archive and comment; for "valid" the loop expects
  // `kVerificationFailed` instead once either is altered.
  const std::map<std::string, std::pair<std::string, std::string>> signatures = {
      // name: {Base64 text as the manifest gives it, error for the intact archive and comment}
      {"none", {"", std::string(kInvalidEncoding)}},
      {"malformed Base64", {"not*base64", "Invalid symbol 42, offset 3."}},
      {"wrong key", {base64(s_otherKeys->sign(archive)), std::string(kOtherKey)}},
      {"legacy relabel", {base64(join_lines(relabelled)), std::string(kVerificationFailed)}},
      {"valid", {base64(valid), ""}},
  };

  for (const auto& [name, signature] : signatures) {
    for (const bool commentAltered : {false, true}) {
      for (const bool archiveFlipped : {false, true}) {
        std::string text = signature.first;
        // Only a signature that decodes can have its trusted comment edited, so "none" and
        // "malformed Base64" are sent unchanged in every combination.
        if (commentAltered && !text.empty() && name != "malformed Base64") {
          const auto file = decode_base64(text).value();
          auto lines = lines_of(std::string(file.begin(), file.end()));
          // Index 2 is the trusted comment line; it is altered by appending text, which leaves the
          // file's layout intact.
          lines[2] += " (altered)";
          text = base64(join_lines(lines));
        }
        const auto verified =
            verify_update_signature(archiveFlipped ? flipped : archive, text, s_keys->public_key_text());
        const std::string where = name + (commentAltered ? ", comment altered" : "") + (archiveFlipped ? ", flipped" : "");
        // Exactly one of the twenty combinations verifies: the valid signature with neither the
        // comment nor the archive touched.
        if (name == "valid" && !commentAltered && !archiveFlipped) {
          EXPECT_TRUE(verified.has_value()) << where << ": " << verified.error();
          continue;
        }
        ASSERT_FALSE(verified.has_value()) << where;
        if (name == "valid") {
          EXPECT_EQ(verified.error(), kVerificationFailed) << where;
        } else {
          // The other signatures give the same error whether or not the comment or archive
          // changed. Their failure, such as the key mismatch for "wrong key", is reported before
          // those are compared.
          EXPECT_EQ(verified.error(), signature.second) << where;
        }
      }
    }
  }
}

TEST_F(UpdateSignature, AGenuineLegacySignatureOverTheArchiveItselfVerifies) {
  const ByteVector archive = bytes_of("legacy archive");
  const std::string legacy = s_keys->sign(archive, /*legacy=*/true);
  // Guards the premise of the test: a legacy signature carries 'd' as its algorithm byte.
  ASSERT_EQ(decode_base64(lines_of(legacy)[1]).value()[1], 'd');
  EXPECT_TRUE(verify_update_signature(archive, base64(legacy), s_keys->public_key_text()).has_value());
  // Changing one letter of the archive is enough to fail the legacy check.
  EXPECT_EQ(verify_update_signature(bytes_of("legacy archivE"), base64(legacy), s_keys->public_key_text()).error(),
            kVerificationFailed);
}

TEST_F(UpdateSignature, AnArchiveFileIsVerifiedInBothFormsWithoutBeingReadWhole) {
  // Larger than one read block, so that the prehashed form hashes it in pieces.
  std::string bytes(300'000, '\0');
  // A varying byte pattern, so that a truncated or misplaced block would change the hash.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  const ByteVector archive = bytes_of(bytes);
  TempFolder folder;
  write_file(folder / "update.tar.gz", bytes);
  // Same length as the good file, differing only in its last byte.
  write_file(folder / "flipped.tar.gz", bytes.substr(0, bytes.size() - 1) + "!");
  write_file(folder / "empty.tar.gz", "");
  const ArchiveSource file(folder / "update.tar.gz");
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // Each form is signed over the same in-memory bytes and checked against the files on disk.
    const std::string signature = base64(s_keys->sign(archive, legacy));
    EXPECT_TRUE(verify_update_signature(file, signature, s_keys->public_key_text()).has_value());
    EXPECT_EQ(verify_update_signature(ArchiveSource(folder / "flipped.tar.gz"), signature, s_keys->public_key_text())
                  .error(),
              kVerificationFailed);
    EXPECT_EQ(
        verify_update_signature(ArchiveSource(folder / "empty.tar.gz"), signature, s_keys->public_key_text()).error(),
        kVerificationFailed);
    // A missing file and a folder both fail with the system's I/O error text, not with a
    // verification error.
    EXPECT_EQ(verify_update_signature(ArchiveSource(folder / "gone.tar.gz"), signature, s_keys->public_key_text())
                  .error(),
              "I/O error: No such file or directory");
    EXPECT_EQ(verify_update_signature(ArchiveSource(folder.path()), signature, s_keys->public_key_text()).error(),
              "I/O error: Invalid argument");
  }
}

TEST_F(UpdateSignature, StrictParsingOfTheFilesAndTheirTexts) {
  const ByteVector archive = bytes_of("archive");
  const auto lines = lines_of(s_keys->sign(archive));
  // Replaces one line of the signature file and re-encodes the whole file as the manifest would
  // carry it.
  auto with_line = [&](std::size_t index, std::string line) {
    auto changed = lines;
    changed[index] = std::move(line);
    return base64(join_lines(changed));
  };
  auto algorithm = [&](char second) {
    auto bytes = decode_base64(lines[1]).value();
    bytes[1] = static_cast<std::uint8_t>(second);
    return with_line(1, base64(std::string(bytes.begin(), bytes.end())));
  };
  // A missing comment prefix, a signature line cut by four characters or extra characters on the
  // global signature line all give `kInvalidEncoding`. An unknown algorithm byte is
  // `kUnsupportedAlgorithm`, and bytes that are not text give a message quoting the Base64 input.
  const std::pair<std::string, std::string> cases[] = {
      {with_line(0, "a comment without its prefix"), std::string(kInvalidEncoding)},
      {with_line(2, "comment without its prefix"), std::string(kInvalidEncoding)},
      {with_line(1, lines[1].substr(4)), std::string(kInvalidEncoding)},
      {with_line(3, lines[3] + "AAAA"), std::string(kInvalidEncoding)},
      {algorithm('X'), std::string(kUnsupportedAlgorithm)},
      {base64("\xff\xfe not text"),
       "`" + base64("\xff\xfe not text") +
           "` does not decode to a minisign file: make sure it is valid Base64 and that the signature is the "
           "contents of the .sig file the packaging step produced"},
  };
  for (const auto& [text, error] : cases) {
    const auto verified = verify_update_signature(archive, text, s_keys->public_key_text());
    ASSERT_FALSE(verified.has_value()) << error;
    EXPECT_EQ(verified.error(), error);
  }
  // The key is read as strictly: a broken key text fails before any signature is looked at.
  EXPECT_EQ(verify_update_signature(archive, base64(join_lines(lines)), "AAAA").error(), kInvalidEncoding);
  EXPECT_EQ(verify_update_signature(archive, base64(join_lines(lines)), "A").error(), "Invalid input length: 1");
}

}  // namespace
}  // namespace kestrune::updater
