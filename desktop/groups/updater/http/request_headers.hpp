#pragma once
// The extra request headers a check or a download may be given, as [name, value] pairs, checked
// the way HTTP requires, and the Accept header each request needs when none is given.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A list of [name, value] pairs (null: none). Names must be HTTP tokens ("invalid HTTP header
// name"); values may hold no control character but a tab ("failed to parse header value").
std::expected<HeaderList, std::string> read_request_headers(const nlohmann::json& value);

// The headers with Accept added when none of them (in any case) is an Accept header.
HeaderList with_default_accept(HeaderList headers, std::string_view accept);

}  // namespace kestrune::updater
