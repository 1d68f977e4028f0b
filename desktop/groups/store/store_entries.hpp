#pragma once
// A store's entries: key text to JSON value. Kept ordered by the key's bytes, so the file, and
// what keys/values/entries answer, come out the same from run to run.
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrune::store {

using Json = nlohmann::json;
using StoreEntries = std::map<std::string, Json, std::less<>>;

}  // namespace kestrune::store
