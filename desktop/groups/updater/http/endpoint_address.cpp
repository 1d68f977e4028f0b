/*
 * Fills the placeholders of a configured update endpoint with the build's values, then parses the
 * result, so callers get a checked address or the parser's error text.
 */
#include "groups/updater/http/endpoint_address.hpp"

#include <utility>

namespace kestrune::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a value that contains the placeholder is never
  // replaced again and the loop always ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::expected<WebAddress, std::string> endpoint_address(std::string_view endpoint, const EndpointValues& values) {
  // A "+" in build metadata would read as a blank in a query, so it is encoded with the rest.
  const std::string version = percent_encode(values.currentVersion, "+");
  // Braces arrive as %7B and %7D once an address has been through percent_encode, so both
  // spellings are replaced, the encoded ones first.
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", version},
      {"%7B%7Btarget%7D%7D", values.target},
      {"%7B%7Barch%7D%7D", values.architecture},
      {"%7B%7Bbundle_type%7D%7D", values.bundleType},
      {"{{current_version}}", version},
      {"{{target}}", values.target},
      {"{{arch}}", values.architecture},
      {"{{bundle_type}}", values.bundleType},
  };
  std::string address(endpoint);
  for (const auto& [from, to] : replacements) replace_all(address, from, to);
  return parse_web_address(address);
}

}  // namespace kestrune::updater
