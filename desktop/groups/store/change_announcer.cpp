#include "groups/store/change_announcer.hpp"

#include "groups/store/store_file_writer.hpp"
#include "shell/call_wire.hpp"

namespace kestrune::store {
namespace {

// A path need not be UTF-8; the page gets the replacement character for what is not.
void append_text(std::string& out, std::string_view text) { out.append(wickmere::dump_json(Json(std::string(text)))); }

}  // namespace

std::string change_payload(const StoreChange& change) {
  std::string out = "{\"path\":";
  append_text(out, change.path);
  out.append(",\"resourceId\":");
  out.append(change.resourceId ? std::to_string(*change.resourceId) : "null");
  out.append(",\"key\":");
  append_text(out, change.key);
  out.append(",\"value\":");
  // The same text `get` answers with.
  if (change.value) {
    append_compact(out, change.value->fileText);
  } else {
    out.append("null");
  }
  out.append(",\"exists\":");
  out.append(change.value ? "true" : "false");
  out.push_back('}');
  return out;
}

void announce_change(wickmere::GroupServices& services, const StoreChange& change) {
  if (!services.has_listeners(kChangeEvent)) return;
  services.emit_text(kChangeEvent, change_payload(change));
}

}  // namespace kestrune::store
