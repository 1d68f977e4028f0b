/*
 * Tests the asset scheme's answers: how a request address becomes a path, the four keys tried for
 * it, the fallback to the page, the 500 answer when all miss, content types from body and ending,
 * and lossy UTF-8 in HTML bodies. FakeAssets records every key it is asked for, so tests can check
 * both the order of tries and that lookup stops at the first hit.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.hpp"
#include "assets/asset_protocol.hpp"
#include "assets/page_asset_table.hpp"

using namespace std::literals;

namespace {

// The origin the page loads from; the tests expect every answer, hit or miss, to carry it in
// Access-Control-Allow-Origin.
constexpr std::string_view kWindowOrigin = "wickmere://localhost";

// Convert between text and body bytes one char per byte, so zero and high bytes keep their values
// both ways.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

// A table of plain (uncompressed) assets that remembers which keys were asked for.
class FakeAssets final : public kestrune::EmbeddedAssets {
 public:
  explicit FakeAssets(std::map<std::string, std::string, std::less<>> assets) : m_assets(std::move(assets)) {}
  void assets_setup() override {}
  std::optional<std::vector<std::uint8_t>> assets_get(std::string_view key) const override {
    // Recorded before the lookup, so misses count as tries too; mutable because assets_get is
    // const.
    tried.emplace_back(key);
    const auto found = m_assets.find(key);
    if (found == m_assets.end()) return std::nullopt;
    return bytes(found->second);
  }
  // Listing and CSP hashes answer empty; these tests exercise only assets_get.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> assets_iter() const override { return {}; }
  std::vector<kestrune::CspHash> assets_csp_hashes(std::string_view) const override { return {}; }

  mutable std::vector<std::string> tried;

 private:
  std::map<std::string, std::string, std::less<>> m_assets;
};

// Uses the real embedded page table and compares each answer with the page file at
// KESTRUNE_PAGE_PATH, across queries, escapes, an unknown asset, another origin and an empty
// string.
TEST(AssetProtocol, EveryRequestWithAFallbackGetsThePage) {
  const kestrune::BoxedAssetTable<kestrune::PageAssetTable> table(kestrune::make_page_asset_table());
  std::ifstream in(KESTRUNE_PAGE_PATH, std::ios::binary);
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (std::string_view url : {
           "wickmere://localhost"sv,
           "wickmere://localhost/"sv,
           "wickmere://localhost/index.html"sv,
           "wickmere://localhost/?q=1#top"sv,
           "wickmere://localhost/index.html?x=%2F#frag"sv,
           "wickmere://localhost/%69ndex.html"sv,
           "wickmere://localhost/no/such/asset.png"sv,  // the fourth try, "/index.html"
           "https://example.com/index.html"sv,         // another origin names the empty path
           ""sv,
       }) {
    SCOPED_TRACE(std::string(url));
    const kestrune::AssetAnswer answer = kestrune::answer_asset_request(table, url, kWindowOrigin);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "text/html");
    EXPECT_EQ(answer.headers,
              (std::vector<std::pair<std::string, std::string>>{{"Access-Control-Allow-Origin", "wickmere://localhost"}}));
    EXPECT_EQ(text(answer.body), page);
  }
}

// Each case pairs an address with the expected path: query and fragment cut at the first ? or #,
// escapes decoded, bad UTF-8 made U+FFFD, one leading and one trailing slash removed, and
// index.html for an empty path or a foreign origin, the upper-case spelling of the window's own
// included.
TEST(AssetProtocol, RequestPathIsCutDecodedAndTrimmed) {
  const struct {
    std::string_view url;
    std::string_view path;
  } cases[] = {
      {"wickmere://localhost", "index.html"},
      {"wickmere://localhost/", "index.html"},
      {"wickmere://localhost/index.html", "index.html"},
      {"wickmere://localhost/docs/", "docs"},
      {"wickmere://localhost/docs//", "docs/"},  // only one trailing "/" goes
      {"wickmere://localhost//x", "/x"},         // only one leading "/" goes
      {"wickmere://localhost/a?b/c#d", "a"},
      {"wickmere://localhost/a#b?c", "a"},
      {"wickmere://localhost/caf%C3%A9.html", "caf\u00e9.html"},
      {"wickmere://localhost/%2e%2E/x", "../x"},
      {"wickmere://localhost/100%25", "100%"},
      {"wickmere://localhost/bad%zz%4", "bad%zz%4"},  // broken escapes stay as written
      {"wickmere://localhost/%FF.html", "\ufffd.html"},
      {"wickmere://localhost/%E2%82.txt", "\ufffd.txt"},  // a sequence cut short is one U+FFFD
      {"wickmere://localhost/%00", "\0"sv},
      {"http://elsewhere.example/x", "index.html"},
      {"WICKMERE://LOCALHOST/x", "index.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kestrune::asset_request_path(c.url), c.path) << c.url;
  }
}

// For about the keys are /about, /about.html, /about/index.html, then /index.html; the store holds
// the second, so lookup stops there and the later two, though present, are never asked for.
TEST(AssetProtocol, FourKeysAreTriedInOrderAndTheFirstHitIsServed) {
  EXPECT_EQ(kestrune::asset_candidate_keys("about"),
            (std::vector<std::string>{"/about", "/about.html", "/about/index.html", "/index.html"}));
  // A path that already starts with a slash still gets one more added.
  EXPECT_EQ(kestrune::asset_candidate_keys("/x"),
            (std::vector<std::string>{"/x", "/x.html", "/x/index.html", "/index.html"}));

  const FakeAssets assets({{"/about.html", "<p>about</p>"}, {"/about/index.html", "no"}, {"/index.html", "no"}});
  const auto answer = kestrune::answer_asset_request(assets, "wickmere://localhost/about", kWindowOrigin);
  EXPECT_EQ(assets.tried, (std::vector<std::string>{"/about", "/about.html"}));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(text(answer.body), "<p>about</p>");
}

// With an empty store all four keys miss; the 500 body names the path left after the query and
// trailing slash are cut, and the origin header is still set.
TEST(AssetProtocol, FourMissesAnswer500WithThePath) {
  const FakeAssets assets({});
  const auto answer =
      kestrune::answer_asset_request(assets, "wickmere://localhost/docs/intro/?v=2", "wickmere://localhost");
  EXPECT_EQ(assets.tried,
            (std::vector<std::string>{"/docs/intro", "/docs/intro.html", "/docs/intro/index.html", "/index.html"}));
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.contentType, "text/plain");
  EXPECT_EQ(text(answer.body), "asset not found: docs/intro");
  EXPECT_EQ(answer.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Access-Control-Allow-Origin", "wickmere://localhost"}}));
}

// The same invalid byte is replaced in a body served through an .html key and passed through
// unchanged for a .txt one.
TEST(AssetProtocol, HtmlAssetsGoOutAsTextOtherAssetsAsStored) {
  const FakeAssets assets({{"/bad.html", "ok\xffok"}, {"/bad.txt", "ok\xffok"}});
  EXPECT_EQ(text(kestrune::answer_asset_request(assets, "wickmere://localhost/bad.html", kWindowOrigin).body),
            "ok\ufffdok");
  // "/bad" hits through its ".html" key, which is what makes the body text.
  EXPECT_EQ(text(kestrune::answer_asset_request(assets, "wickmere://localhost/bad", kWindowOrigin).body),
            "ok\ufffdok");
  EXPECT_EQ(text(kestrune::answer_asset_request(assets, "wickmere://localhost/bad.txt", kWindowOrigin).body),
            "ok\xffok");
}

// Once any path ending in ".svg" got the page labelled "image/svg+xml", so the page's script
// ran as an image document's; the type is now the answering asset's.
TEST(AssetProtocol, APathThatFallsBackToThePageGetsThePagesType) {
  // Each path but index.html misses its own keys and falls to /index.html, so the type must come
  // from the answering key and body rather than from the requested ending.
  const FakeAssets assets({{"/index.html", "<!DOCTYPE html><p>page</p>"}, {"/other.html", "x"}});
  for (std::string_view path : {"x.svg", "logo.png", "style.css", "a/b.json", "index.html"}) {
    const auto answer =
        kestrune::answer_asset_request(assets, std::string("wickmere://localhost/") + std::string(path), kWindowOrigin);
    EXPECT_EQ(answer.status, 200) << path;
    EXPECT_EQ(answer.contentType, "text/html") << path;
  }
}

// The cases set the order: a recognised opening or signature in the body wins over the ending,
// except for .svg; otherwise the ending after the last dot decides, and an unknown one such as
// README or 2/readme comes out as text/html.
TEST(AssetProtocol, ContentTypeFromSignatureThenEnding) {
  // The s suffix keeps the embedded zero bytes in the string; a plain literal would end at the
  // first one.
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
  const struct {
    std::string_view path;
    std::string body;
    std::string_view type;
  } cases[] = {
      {"index.html", "<!DOCTYPE html><html>", "text/html"},
      {"page", "\n  <HTML lang=en>", "text/html"},
      {"logo.txt", png, "image/png"},                // a signature decides over the ending
      {"logo.svg", png, "image/svg+xml"},            // except for ".svg"
      {"feed.txt", "<?xml version=\"1.0\"?>", "text/xml"},
      {"a.tar.gz", "\x1f\x8b\x08\0"s, "application/gzip"},
      {"style.css", "body{}", "text/css"},
      {"style.less", "@a: 1;", "text/css"},
      {"style.sass", "a", "text/css"},
      {"style.styl", "a", "text/css"},
      {"data.csv", "a,b", "text/csv"},
      {"app.js", "let a", "text/javascript"},
      {"mod.mjs", "export {}", "text/javascript"},
      {"data.json", "{}", "application/json"},
      {"data.jsonld", "{}", "application/ld+json"},
      {"favicon.ico", "not an icon", "image/vnd.microsoft.icon"},
      {"clip.mp4", "?", "video/mp4"},
      {"doc.rtf", "{\\rtf1", "application/rtf"},
      {"notes.txt", "hello", "text/plain"},
      {"blob.bin", "\x01\x02", "application/octet-stream"},
      {"README", "hello", "text/html"},     // no "." : the whole path is the ending
      {"v1.2/readme", "hi", "text/html"},   // the ending after the last "." is "2/readme"
      {"notes.txt", "<a", "text/plain"},    // a tag needs a space or ">" after it
      {"notes.txt", "<bogus>", "text/plain"},
      {"empty.css", "", "text/css"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kestrune::asset_content_type(c.path, bytes(c.body)), c.type) << c.path;
  }
}

// The expected counts follow utf8_sequence_at's split: a lead byte whose second byte falls outside
// its range stands alone, so the overlong, surrogate and past-U+10FFFF cases give one U+FFFD per
// byte, while e2 82 cut short gives one for both.
TEST(AssetProtocol, LossyTextReplacesEachBrokenSequence) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc0\xaf", "\ufffd\ufffd"},              // overlong form
      {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},    // surrogate
      {"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xe2\x82", "\ufffd"},                    // cut short at the end
      {"\xe2\x82" "A", "\ufffd" "A"},
      {"\x80", "\ufffd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kestrune::utf8_lossy(bytes(c.in)), c.out) << testing::PrintToString(std::string(c.in));
  }
}

}  // namespace
