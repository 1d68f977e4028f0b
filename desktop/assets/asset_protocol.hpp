#pragma once
// The shell's asset protocol: how a request of the web view under the private scheme
// ("wickmere://localhost/…") is answered from the embedded assets. Everything here is a pure
// function of the request's address, the window's origin and the asset table, so the platform
// layer only has to hand the answer's parts to its URL-scheme request.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/embedded_assets.hpp"

namespace kestrune {

// The scheme and host whose addresses name assets; an address under any other names the empty
// path. It is the origin the shell serves its page from: the platform layer, which hands the
// shell's requests to this protocol, checks at compile time that the two agree.
inline constexpr std::string_view kShellOrigin = "wickmere://localhost";

struct AssetAnswer {
  int status = 200;
  // Headers besides the content type, in the order they are to be sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;
  std::vector<std::uint8_t> body;
};

// Answers one request. requestUrl is the whole address the web view asked for; windowOrigin is
// the origin of the asking window's page, sent back in "Access-Control-Allow-Origin".
// A hit is status 200 with the asset's bytes; when the path and its three fallbacks all miss,
// status 500 with the text "asset not found: " and the path. The application configures no
// security headers and no content-security policy, so no answer carries either.
AssetAnswer answer_asset_request(const EmbeddedAssets& assets, std::string_view requestUrl,
                                 std::string_view windowOrigin);

// The path the request names: the address cut at the first "?" or "#", without the origin
// (an address under another origin names the empty path) and one trailing "/",
// percent-decoded, as text; then the empty path as "index.html", any other without one
// leading "/".
std::string asset_request_path(std::string_view requestUrl);

// The four keys tried for a path, in order: the path, with ".html", with "/index.html", and
// "index.html"; each beginning with "/".
std::vector<std::string> asset_candidate_keys(std::string_view path);

// The content type of an answer: the body's leading signature decides unless the path ends in
// ".svg" or no signature matches; then the path's ending after its last ".".
std::string asset_content_type(std::string_view path, std::span<const std::uint8_t> body);

// Bytes as UTF-8 text; every maximal invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace kestrune
