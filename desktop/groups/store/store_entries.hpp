#pragma once
// A store's entries: key text to JSON value. Kept ordered by the key's bytes, so the file, and
// what keys/values/entries answer, come out the same from run to run.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrune::store {

using Json = nlohmann::json;
using StoreEntries = std::map<std::string, Json, std::less<>>;

// A value as a store holds it: never changed once set, so the file's writer, an answer and the
// change event can all read it without a copy of their own.
using SharedValue = std::shared_ptr<const Json>;
using SharedEntries = std::map<std::string, SharedValue, std::less<>>;

}  // namespace kestrune::store
