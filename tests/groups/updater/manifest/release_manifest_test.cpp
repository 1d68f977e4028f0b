/*
 * Tests the stages beneath the check. A manifest body is decoded, then read into a release record;
 * its platform entry is picked from an ordered key list; offered and current versions are
 * compared; and endpoint addresses are filled from templates. The `read` helper chains the first
 * two stages the way a check would, so one table of bodies covers errors from both. Decoding is
 * also compared against the JSON library's ordered parse to pin the key order and duplicate
 * handling of the raw value.
 */
#include "groups/updater/manifest/release_manifest.hpp"

#include <gtest/gtest.h>

#include "groups/updater/http/endpoint_address.hpp"
#include "system/platform_keys.hpp"

namespace kestrune::updater {
namespace {

// Decoding errors pass through unchanged, so "not JSON" in the table below fails here and every
// other case reaches `read_release_manifest`.
std::expected<ReleaseManifest, std::string> read(std::string_view body) {
  auto decoded = decode_manifest_body(body);
  if (!decoded) return std::unexpected(decoded.error());
  return read_release_manifest(*decoded);
}

// A complete platform entry, used wherever a case concerns only the top-level fields.
constexpr std::string_view kEntry = R"({"url":"https://example.test/k.tar.gz","signature":"c2ln"})";

// `platforms` is pasted raw inside the braces, so callers give one or more complete `"key":{...}`
// members separated by commas.
std::string with_platforms(std::string_view fields, std::string_view platforms) {
  return "{" + std::string(fields) + R"(,"platforms":{)" + std::string(platforms) + "}}";
}

TEST(ReleaseManifest, ReadsEveryFieldAndRefusesWhatTheRulesRefuse) {
  // The key is fixed rather than the machine's own: reading does not choose a platform. The later
  // test reads a manifest whose only key is "linux-aarch64-app" without error.
  const std::string linux = std::string(R"("linux-x86_64":)") + std::string(kEntry);
  struct Case {
    std::string name;
    std::string body;
    std::string expected;  // the version read, or the error text
  };
  // The cases show that every leading "v" is dropped ("vv1.0.2" reads as 1.0.2), that `name`
  // stands in for `version` but both together count as a duplicate, and that repeated unknown keys
  // pass while repeated known ones fail.
  const std::vector<Case> cases = {
      {"plain", with_platforms(R"("version":"1.0.2")", linux), "1.0.2"},
      {"leading v", with_platforms(R"("version":"vv1.0.2")", linux), "1.0.2"},
      {"name", with_platforms(R"("name":"v1.0.2+7")", linux), "1.0.2+7"},
      {"version and name", with_platforms(R"("version":"1.0.2","name":"1.0.2")", linux), "duplicate field `version`"},
      {"version twice", with_platforms(R"("version":"1.0.2","version":"1.0.3")", linux), "duplicate field `version`"},
      {"signature twice in an entry",
       with_platforms(R"("version":"1.0.2")", R"("linux-x86_64":{"url":"https://a.test/x","signature":"a","signature":"b"})"),
       "duplicate field `signature`"},
      {"unknown keys twice are ignored", with_platforms(R"("version":"1.0.2","extra":1,"extra":2)", linux), "1.0.2"},
      {"no version", with_platforms(R"("notes":"n")", linux), "missing field `version`"},
      {"version not text", with_platforms(R"("version":102)", linux), "invalid type: integer `102`, expected a string"},
      {"not a version", with_platforms(R"("version":"1.0")", linux), "unexpected end of input after minor version number"},
      {"bad pub_date", with_platforms(R"("version":"1.0.2","pub_date":"yesterday")", linux),
       "invalid value for `pub_date`: the 'year' component could not be parsed"},
      {"pub_date day out of range", with_platforms(R"("version":"1.0.2","pub_date":"2023-02-29T00:00:00Z")", linux),
       "invalid value for `pub_date`: the 'day' component was out of range"},
      {"no url anywhere", R"({"version":"1.0.2"})", "the `url` field was not set on the updater response"},
      {"url alone", R"({"version":"1.0.2","url":"https://a.test/k.tar.gz"})",
       "the `signature` field was not set on the updater response"},
      {"null platforms count as absent", R"({"version":"1.0.2","platforms":null})",
       "the `url` field was not set on the updater response"},
      {"top-level url and signature", R"({"version":"1.0.2","url":"https://a.test/k","signature":"s"})", "1.0.2"},
      {"entry without signature", with_platforms(R"("version":"1.0.2")", R"("linux-x86_64":{"url":"https://a.test/x"})"),
       "missing field `signature`"},
      {"entry url not an address", with_platforms(R"("version":"1.0.2")", R"("linux-x86_64":{"url":"k.tar.gz","signature":"s"})"),
       "relative URL without a base"},
      {"not an object", R"(["1.0.2"])", "invalid type: sequence, expected struct RemoteRelease"},
      {"not JSON", "<html>", "error decoding response body: "},
  };
  for (const auto& c : cases) {
    const auto manifest = read(c.body);
    // A body that reads must have been expected as a version; one that fails is matched by its
    // error prefix.
    if (manifest) {
      EXPECT_EQ(manifest->version.to_string(), c.expected) << c.name;
    } else {
      EXPECT_TRUE(manifest.error().starts_with(c.expected)) << c.name << ": " << manifest.error();
      // Catches a table slip where a version was expected but reading failed: every expected
      // version here starts with '1', and no error text does.
      EXPECT_FALSE(c.expected.empty() || c.expected[0] == '1') << c.name << ": " << manifest.error();
    }
  }
}

TEST(ReleaseManifest, KeepsNotesPublicationTimeAndTheRawValue) {
  const auto manifest =
      read(with_platforms(R"("version":"1.0.2","notes":"Fixes","pub_date":"2026-03-01T12:30:00.250+02:00")",
                          std::string(R"("linux-x86_64":)") + std::string(kEntry)));
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(manifest->notes, "Fixes");
  ASSERT_TRUE(manifest->pubDate.has_value());
  // The time is printed back with the fraction trimmed to ".25" and the +02:00 offset kept, not
  // converted to UTC.
  EXPECT_EQ(manifest->pubDate->to_string(), "2026-03-01T12:30:00.25+02:00");
  // `raw` holds the whole body, including the platform entries that the record itself reads into
  // their own fields.
  EXPECT_EQ(manifest->raw["platforms"]["linux-x86_64"]["signature"], "c2ln");

  const auto bare = read(R"({"version":"1.0.2","url":"https://a.test/k","signature":"s","notes":null})");
  ASSERT_TRUE(bare.has_value());
  // An explicit null for `notes` is read as absent, like a missing `pub_date`.
  EXPECT_EQ(bare->notes, std::nullopt);
  EXPECT_EQ(bare->pubDate, std::nullopt);
}

// The value as received keeps the keys in the order they came, a key given again in its first
// place with its last value, exactly as the JSON library's own ordered reading gives it; an object
// of many keys among them, which that reading takes a time in the square of the keys over.
TEST(ManifestBody, TheValueAsReceivedIsTheOrderedReadingOfTheBody) {
  std::string wide = "{";
  // 6000 members over only 4000 distinct keys, as `i % 4000` repeats: k0 to k1999 each appear
  // twice, so k0 keeps its first place but takes the value 4000.
  for (int i = 0; i < 6000; ++i) {
    if (i) wide += ',';
    wide += "\"k" + std::to_string(i % 4000) + "\":" + std::to_string(i);
  }
  wide += "}";
  for (const std::string& body : std::vector<std::string>{
           R"({"version":"1.0.2","notes":"n","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
           R"({"z":1,"a":{"z":[1,{"b":2,"a":3,"b":4}],"a":null},"z":2,"m":"\u00e9"})",
           R"([{"b":1,"a":2},[[],{}],"t",true,false,null,-1,18446744073709551615,1.5e300,"\ud83d\ude00"])",
           R"("just text")", "42", wide}) {
    const auto decoded = decode_manifest_body(body);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    const auto expected = nlohmann::ordered_json::parse(body);
    EXPECT_EQ(decoded->asReceived, expected) << body.substr(0, 80);
    // Comparing the dumped text as well pins the member order and the number formatting exactly.
    EXPECT_EQ(decoded->asReceived.dump(), expected.dump()) << body.substr(0, 80);
  }
}

TEST(ReleaseManifest, PlatformKeysAreTriedMostParticularFirst) {
  // With no target given, the app-specific key comes first and the plain architecture key second.
  const auto keys = system::platform_keys(nullptr);
  EXPECT_EQ(keys, (std::vector<std::string>{"linux-" + std::string(system::kArchitecture) + "-app",
                                            "linux-" + std::string(system::kArchitecture)}));
  auto entry = [](std::string_view key, std::string_view url) {
    return "\"" + std::string(key) + R"(":{"url":")" + std::string(url) + R"(","signature":"s"})";
  };
  // The plain entry is written first in the manifest, yet the app entry is chosen, so the order of
  // `keys` decides, not the order of the manifest.
  const auto both = read(with_platforms(R"("version":"1.0.2")",
                                        entry(keys[1], "https://a.test/plain") + "," + entry(keys[0], "https://a.test/app")));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(find_platform_entry(*both, keys, false)->second.url, "https://a.test/app");

  const auto other = read(with_platforms(R"("version":"0.9.0")", entry("linux-aarch64-app", "https://a.test/arm")));
  ASSERT_TRUE(other.has_value());
  // No key matched, so the error lists every fallback key tried, in the order they were tried.
  EXPECT_EQ(find_platform_entry(*other, keys, false).error(),
            "None of the fallback platforms `[\"" + keys[0] + "\", \"" + keys[1] +
                "\"]` were found in the response `platforms` object");
  const std::string target = "linux-aarch64-app";
  // Keys built from a target are passed with `true`; the last case shows a miss then names only
  // that one platform.
  EXPECT_EQ(find_platform_entry(*other, system::platform_keys(&target), true)->second.url, "https://a.test/arm");
  const std::string missing = "windows-x86_64";
  EXPECT_EQ(find_platform_entry(*other, system::platform_keys(&missing), true).error(),
            "the platform `windows-x86_64` was not found in the response `platforms` object");
}

TEST(UpdateDecision, NewerOnlyUnlessDowngradesAreAllowed) {
  const auto v = [](std::string_view text) { return SemanticVersion::parse(text).value(); };
  const auto current = v("1.0.1");
  struct Case {
    std::string offered;
    bool offered_plain;
    bool offered_with_downgrades;
  };
  // Build metadata counts: 1.0.1+1 is offered even without downgrades, while an equal 1.0.1 is
  // never offered. A lower prerelease such as 1.0.1-beta is offered only when downgrades are
  // allowed, and 2.0.0-rc.1 is always offered.
  const Case cases[] = {
      {"1.0.2", true, true},       {"1.0.1", false, false},      {"1.0.1-beta", false, true},
      {"1.0.1+1", true, true},     {"1.0.0", false, true},       {"2.0.0-rc.1", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offers_update(current, v(c.offered), false), c.offered_plain) << c.offered;
    EXPECT_EQ(offers_update(current, v(c.offered), true), c.offered_with_downgrades) << c.offered;
  }
}

TEST(EndpointAddress, FillsTheVariablesPlainAndEncoded) {
  // Filled into `{{current_version}}`, `{{target}}`, `{{arch}}` and `{{bundle_type}}`
  // respectively, as the expected address below shows.
  const EndpointValues values{"1.0.1+b ü", "linux", "x86_64", "app"};
  const auto plain = endpoint_address("https://u.test/{{target}}/{{arch}}/{{current_version}}?t={{bundle_type}}", values);
  ASSERT_TRUE(plain.has_value());
  // The version is percent-encoded when filled: "+" as %2B, space as %20 and "ü" as its UTF-8
  // bytes %C3%BC. The other values need no encoding.
  EXPECT_EQ(plain->text, "https://u.test/linux/x86_64/1.0.1%2Bb%20%C3%BC?t=app");
  // Placeholders whose braces are already percent-encoded in the template are found and filled
  // too.
  const auto encoded = endpoint_address("https://u.test/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D", values);
  EXPECT_EQ(encoded->text, "https://u.test/linux/1.0.1%2Bb%20%C3%BC");
  EXPECT_EQ(endpoint_address("https://u.test/latest.json", values)->text, "https://u.test/latest.json");
  // The filled text is then parsed as an address: an empty host, a port above 65535 or a missing
  // scheme each fail with the parser's message.
  EXPECT_EQ(endpoint_address("https://:443/x", values).error(), "empty host");
  EXPECT_EQ(endpoint_address("https://u.test:99999/x", values).error(), "invalid port number");
  EXPECT_EQ(endpoint_address("u.test/latest.json", values).error(), "relative URL without a base");
}

}  // namespace
}  // namespace kestrune::updater
