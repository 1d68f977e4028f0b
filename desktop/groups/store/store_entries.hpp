#pragma once
// A store's entries: key text to value. Kept ordered by the key's bytes, so the file, and what
// keys/values/entries answer, come out the same from run to run.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrune::store {

using Json = nlohmann::json;
// Entries as the JSON library reads them, for text that only it takes.
using StoreEntries = std::map<std::string, Json, std::less<>>;

// A value as a store holds it: its text in the file's form as it stands one level deep (as an
// entry of the file's object). Never changed once made, so the file's writer, an answer and the
// change event all read the one text, none with a copy of its own.
struct StoredValue {
  std::string fileText;
};
using SharedValue = std::shared_ptr<const StoredValue>;
using SharedEntries = std::map<std::string, SharedValue, std::less<>>;

}  // namespace kestrune::store
