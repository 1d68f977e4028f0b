#pragma once
// The text of a store's file: its entries as one JSON object, two spaces per level, the keys of
// nested objects in byte order, no line feed at the end. Integers are written back digit for
// digit and every other number in the fewest digits that read back as the same double.
#include <string>

#include "groups/store/store_entries.hpp"

namespace kestrune::store {

std::string store_file_text(const StoreEntries& entries);
std::string store_file_text(const SharedEntries& entries);

// One JSON value in the file's form, as it stands `depth` levels deep; appended to `out`.
void append_file_value(std::string& out, const Json& value, int depth);

// A double in the file's notation ("0.0", "12.5", "3.0", "1e-6", "1e+21", "null").
void append_double(std::string& out, double value);

}  // namespace kestrune::store
