/*
 * Answers the web view's asset requests from the embedded assets. asset_request_path turns the
 * address into a path, asset_candidate_keys gives the four keys to try in order, and the first key
 * the table holds supplies the body. Bodies under keys ending ".html" are first rewritten as lossy
 * UTF-8. The content type comes from leading-byte signatures, then markup sniffing, then the key's
 * ending, which falls back to text/html. When every key misses, the answer is status 500 with a
 * plain-text message.
 */
#include "assets/asset_protocol.hpp"

#include "text/ascii_case.hpp"
#include "text/percent_decode.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrune {
namespace {

// Matches a byte pattern at the start of the body; 0xff in the mask compares, 0x00 skips.
struct Signature {
  // Compared with the body's first bytes, so a body shorter than the pattern never matches.
  std::string_view pattern;
  std::string_view mask;  // empty: every byte compares
  std::string_view contentType;
};

using namespace std::string_view_literals;

// Leading bytes of the kinds of files a page folder may hold. Plain text has no signature, so
// text files are always typed by their ending.
constexpr std::array kSignatures{
    Signature{"\x89PNG\r\n\x1a\n"sv, ""sv, "image/png"sv},
    Signature{"\xff\xd8\xff"sv, ""sv, "image/jpeg"sv},
    Signature{"GIF87a"sv, ""sv, "image/gif"sv},
    Signature{"GIF89a"sv, ""sv, "image/gif"sv},
    Signature{"RIFF\0\0\0\0WEBP"sv, "\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff"sv, "image/webp"sv},
    Signature{"\0\0\1\0"sv, ""sv, "image/vnd.microsoft.icon"sv},
    Signature{"II*\0"sv, ""sv, "image/tiff"sv},
    Signature{"MM\0*"sv, ""sv, "image/tiff"sv},
    Signature{"ID3"sv, ""sv, "audio/mpeg"sv},
    Signature{"OggS"sv, ""sv, "audio/ogg"sv},
    Signature{"fLaC"sv, ""sv, "audio/x-flac"sv},
    Signature{"RIFF\0\0\0\0WAVE"sv, "\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff"sv, "audio/x-wav"sv},
    Signature{"\0\0\0\0ftyp"sv, "\0\0\0\0\xff\xff\xff\xff"sv, "video/mp4"sv},
    Signature{"\x1a\x45\xdf\xa3"sv, ""sv, "video/webm"sv},
    Signature{"PK\3\4"sv, ""sv, "application/zip"sv},
    Signature{"\x1f\x8b"sv, ""sv, "application/gzip"sv},
    Signature{"7z\xbc\xaf\x27\x1c"sv, ""sv, "application/x-7z-compressed"sv},
    Signature{"%PDF-"sv, ""sv, "application/pdf"sv},
    Signature{"wOFF"sv, ""sv, "font/woff"sv},
    Signature{"wOF2"sv, ""sv, "font/woff2"sv},
    Signature{"\0\1\0\0\0"sv, ""sv, "font/ttf"sv},
    Signature{"OTTO"sv, ""sv, "font/otf"sv},
    Signature{"\x7f" "ELF"sv, ""sv, "application/x-executable"sv},
    Signature{"\0asm"sv, ""sv, "application/wasm"sv},
};

// A non-empty mask is read at the pattern's indices, so it must be at least as long as the
// pattern. A zero mask byte accepts any body byte: the RIFF entries skip the four bytes between
// "RIFF" and the form name.
bool matches(const Signature& signature, std::span<const std::uint8_t> body) {
  if (body.size() < signature.pattern.size()) return false;
  for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
    const bool compared = signature.mask.empty() || signature.mask[i] != '\0';
    if (compared && body[i] != static_cast<std::uint8_t>(signature.pattern[i])) return false;
  }
  return true;
}

// Only these five bytes count as leading white space; vertical tab (0x0b) is not one of them.
bool is_space(std::uint8_t byte) {
  return byte == 0x09 || byte == 0x0a || byte == 0x0c || byte == 0x0d || byte == 0x20;
}

// Markup: after leading white space, one of the tags that open an HTML document (any case),
// ended by a space or ">"; or an XML declaration.
std::optional<std::string_view> sniff_markup(std::span<const std::uint8_t> body) {
  std::size_t start = 0;
  while (start < body.size() && is_space(body[start])) ++start;
  const auto rest = body.subspan(start);
  static constexpr std::array kHtmlOpenings{"<!DOCTYPE HTML"sv, "<HTML"sv,  "<HEAD"sv, "<SCRIPT"sv,
                                            "<IFRAME"sv,        "<H1"sv,    "<DIV"sv,  "<FONT"sv,
                                            "<TABLE"sv,         "<A"sv,     "<STYLE"sv, "<TITLE"sv,
                                            "<B"sv,             "<BODY"sv,  "<BR"sv,   "<P"sv,
                                            "<!--"sv};
  for (std::string_view opening : kHtmlOpenings) {
    // At least one byte must follow the opening to serve as its end, so a body of just "<P"
    // matches nothing.
    if (rest.size() <= opening.size()) continue;
    // This local shadows the offset above; it holds the first opening.size() bytes of rest.
    const std::string_view start(reinterpret_cast<const char*>(rest.data()), opening.size());
    const bool same = equal_ignoring_ascii_case(start, opening);
    // Only space or ">" ends a tag here, so "<br>" fails the "<B" entry (next byte 'r') and
    // matches the later "<BR" entry; a tab or newline after the tag name does not count.
    const std::uint8_t end = rest[opening.size()];
    if (same && (end == ' ' || end == '>')) return "text/html"sv;
  }
  constexpr auto kXml = "<?xml"sv;
  // Unlike the HTML openings, this test is case-sensitive and needs no byte after the declaration.
  if (rest.size() >= kXml.size() && std::equal(kXml.begin(), kXml.end(), rest.begin())) return "text/xml"sv;
  return std::nullopt;
}

// The first signature in table order wins, and markup is sniffed only when no signature matches.
std::optional<std::string_view> sniff(std::span<const std::uint8_t> body) {
  for (const Signature& signature : kSignatures) {
    if (matches(signature, body)) return signature.contentType;
  }
  return sniff_markup(body);
}

std::string_view content_type_of_ending(std::string_view path) {
  const auto dot = path.rfind('.');
  // A path without a dot is compared whole; "/a/b.min.js" gives "js". The comparison is
  // case-sensitive, so "STYLE.CSS" misses.
  const std::string_view ending = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kEndings{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"bin", "application/octet-stream"},
  }};
  for (const auto& [known, type] : kEndings) {
    if (ending == known) return type;
  }
  // Any unlisted ending falls back to text/html, so an unsniffed ".png" would be typed as a page.
  return "text/html";
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string text;
  // Only a first guess: each invalid sequence becomes three bytes, so the text can outgrow it.
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
    if (sequence.complete) {
      text.append(reinterpret_cast<const char*>(bytes.data() + i), sequence.length);
    } else {
      text += kReplacement;
    }
    // Valid and invalid sequences both advance by their length, so the loop ends only if that
    // length is at least one.
    i += sequence.length;
  }
  return text;
}

std::string asset_request_path(std::string_view requestUrl) {
  std::string_view address = requestUrl.substr(0, requestUrl.find_first_of("?#"));
  std::string_view path = address.starts_with(kShellOrigin) ? address.substr(kShellOrigin.size()) : "";
  // Only one "/" is removed, and it is removed before decoding, so a trailing "%2F" survives as
  // "/".
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = percent_decode(path);
  std::string text = utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size()));
  // The bare origin or "/" leaves nothing here and is served as the index page.
  if (text.empty()) return "index.html";
  // Decoding comes first, so "%2Fa" also loses its slash and gives "a".
  if (text.front() == '/') text.erase(0, 1);
  return text;
}

// For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html"; for
// "index.html" the first and last keys coincide, so the table is asked twice.
std::vector<std::string> asset_candidate_keys(std::string_view path) {
  auto key = [](std::string text) { return text.starts_with('/') ? text : "/" + text; };
  return {key(std::string(path)), key(std::string(path) + ".html"), key(std::string(path) + "/index.html"),
          key("index.html")};
}

std::string asset_content_type(std::string_view path, std::span<const std::uint8_t> body) {
  // SVG skips sniffing because a leading "<?xml" would otherwise type it as text/xml. The test is
  // case-sensitive.
  if (!path.ends_with(".svg")) {
    if (const auto sniffed = sniff(body)) return std::string(*sniffed);
  }
  return std::string(content_type_of_ending(path));
}

AssetAnswer answer_asset_request(const EmbeddedAssets& assets, std::string_view requestUrl,
                                 std::string_view windowOrigin) {
  const std::string path = asset_request_path(requestUrl);
  AssetAnswer answer;
  // Added before the lookup, so both a hit and the 500 answer carry it.
  answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(windowOrigin));
  for (const std::string& key : asset_candidate_keys(path)) {
    // Each call decompresses a fresh copy, which this answer may then rewrite and take over.
    auto bytes = assets.assets_get(key);
    if (!bytes) continue;
    // The test uses the key that hit, not the request, so "/docs" served from "/docs.html" is
    // cleaned too.
    if (key.ends_with(".html")) {
      // Pages travel as text: whatever is not UTF-8 reaches the web view as U+FFFD.
      const std::string text = utf8_lossy(*bytes);
      bytes->assign(text.begin(), text.end());
    }
    answer.status = 200;
    // The type is the answering asset's: a path that falls back to the page gets the page's type.
    answer.contentType = asset_content_type(key, *bytes);
    answer.body = std::move(*bytes);
    return answer;
  }
  answer.status = 500;
  answer.contentType = "text/plain";
  // The message carries the decoded path, for example "asset not found: docs".
  const std::string message = "asset not found: " + path;
  answer.body.assign(message.begin(), message.end());
  return answer;
}

}  // namespace kestrune
