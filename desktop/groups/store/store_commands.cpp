#include "groups/store/store_commands.hpp"

#include <any>
#include <cmath>

#include "groups/store/data_folder.hpp"
#include "groups/store/simd_value_reader.hpp"
#include "groups/store/store_file_writer.hpp"
#include "shell/call_wire.hpp"
#include "shell/command_args.hpp"

namespace kestrune::store {
namespace {

using wickmere::Args;
using wickmere::CommandCall;
using wickmere::CommandResult;

// `path` resolved inside the application's data folder; anything outside it is refused.
std::expected<std::filesystem::path, std::string> requested_path(Args& a, const StoreGroupState& state) {
  auto path = a.text("path");
  if (!a) return std::unexpected(a.error().error());
  // A NUL would cut the path short at the system call, and the store would write another file.
  if (path->find('\0') != std::string::npos) {
    a.fail(a.invalid("path", "a path without NUL characters"));
    return std::unexpected(a.error().error());
  }
  auto folder = application_data_folder(process_data_folder_sources(),
                                        state.services->configuration().bundleIdentifier);
  if (!folder) return std::unexpected(folder.error());
  // A relative HOME is anchored now, so the store's path cannot move if the working folder does.
  std::error_code error;
  auto anchored = std::filesystem::absolute(*folder, error);
  return resolve_store_path(*path, error ? *folder : anchored);
}

// The longest delay taken (about 31 years): longer ones would overflow the run time's clock.
constexpr std::uint64_t kLongestAutoSave = 1'000'000'000'000;

// `options.autoSave`: a number of milliseconds, false for none, true or nothing for 100 ms.
std::optional<AutoSaveDelay> auto_save_option(Args& a) {
  const Json* options = a.find("options");
  if (options == nullptr || options->is_null()) return kDefaultAutoSave;
  const auto wrong = [&] {
    a.fail(a.invalid("options", "an object whose autoSave is a whole number of milliseconds, true or false"));
    return std::nullopt;
  };
  if (!options->is_object()) return wrong();
  auto value = options->find("autoSave");
  if (value == options->end() || value->is_null()) return kDefaultAutoSave;
  if (value->is_boolean()) return value->get<bool>() ? AutoSaveDelay(kDefaultAutoSave) : AutoSaveDelay();
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= kLongestAutoSave) {
    return AutoSaveDelay(std::chrono::milliseconds(value->get<std::uint64_t>()));
  }
  if (value->is_number_float()) {
    const double ms = value->get<double>();
    if (ms >= 0 && ms <= static_cast<double>(kLongestAutoSave) && std::floor(ms) == ms) {
      return AutoSaveDelay(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
    }
  }
  return wrong();
}

// The handle of `store` in the calling window: the id it already has there, or a new one (a
// window that never held it, or one whose table was emptied).
wickmere::ResourceId handle_in(const CommandCall& call, const std::shared_ptr<Store>& store) {
  if (auto rid = store->resource_id(); rid && call.resources().get_as<Store>(*rid) == store) return *rid;
  auto rid = call.resources().add(store);
  store->set_resource_id(rid);
  return rid;
}

// `value` null: the entry is gone. What a change replaced is let go off the command's road: a
// large value takes a while to free.
void announce(StoreGroupState& state, const Store& store, std::string_view key, const SharedValue& value,
              SharedValue replaced) {
  announce_change(*state.services, StoreChange{store.path().native(), store.resource_id(), key, value});
  if (replaced) state.services->spawn([replaced = std::move(replaced)] {});
}

// The argument taken out of the call rather than copied: a whole inventory is large, and the
// call is not read again.
Json take_argument(CommandCall& call, std::string_view name) {
  auto* arguments = std::get_if<Json>(&call.payload);
  if (arguments == nullptr || !arguments->is_object()) return nullptr;
  auto found = arguments->find(name);
  if (found == arguments->end()) return nullptr;
  return std::move(*found);
}

// Answers are made from the values' text, never from a tree: `[value, true]` and the like.
void append_answer_value(std::string& out, const SharedValue& value) {
  if (value) {
    append_compact(out, value->fileText);
  } else {
    out.append("null");
  }
}

CommandResult after_change(Store& store) {
  auto saved = store.changed();
  if (!saved) return std::unexpected(saved.error());
  return Json(nullptr);
}

CommandResult load(StoreGroupState& state, CommandCall& call) {
  Args a(call);
  auto path = requested_path(a, state);
  if (!path) return std::unexpected(path.error());
  auto autoSave = auto_save_option(a);
  if (!a) return a.error();
  wickmere::ResourceId rid = 0;
  auto store =
      state.collection.open(*path, *autoSave, state.services->timers(),
                            [&](const std::shared_ptr<Store>& found) { rid = handle_in(call, found); });
  if (!store) return std::unexpected(store.error());
  return Json(rid);
}

CommandResult get_store(StoreGroupState& state, CommandCall& call) {
  Args a(call);
  auto path = requested_path(a, state);
  if (!path) return std::unexpected(path.error());
  wickmere::ResourceId rid = 0;
  auto store = state.collection.find(
      *path, [&](const std::shared_ptr<Store>& found) { rid = handle_in(call, found); });
  if (!store) return Json(nullptr);
  return Json(rid);
}

CommandResult get(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  auto key = a.text("key");
  if (!a) return a.error();
  SharedValue value = (*store)->get(*key);
  wickmere::JsonText answer;
  answer.text.push_back('[');
  append_answer_value(answer.text, value);
  answer.text.append(value ? ",true]" : ",false]");
  return answer;
}

// `set` reads its body itself: parsed once, the value written into its file form straight from
// the parse. A body that road does not take is read as every other call's, with the usual texts.
std::expected<SetArguments, std::string> set_arguments(StoreGroupState& state, CommandCall& call) {
  if (call.jsonText) {
    if (auto fast = state.setBodies.read(*call.jsonText)) return std::move(*fast);
    if (auto decoded = wickmere::decode_json_text(call); !decoded) return std::unexpected(decoded.error());
  }
  Args a(call);
  auto rid = a.u32("rid");
  auto key = a.text("key");
  if (!a) return a.error();
  // A missing value is null, as the page's encoding drops an undefined one.
  return SetArguments{*rid, std::move(*key), stored_value(take_argument(call, "value"))};
}

CommandResult set(StoreGroupState& state, CommandCall& call) {
  // Read already when the call was named (`store_of_call`), unless it came another way.
  auto* read = std::any_cast<std::expected<SetArguments, std::string>>(&call.prepared);
  auto arguments = read != nullptr ? std::move(*read) : set_arguments(state, call);
  if (!arguments) return std::unexpected(arguments.error());
  call.jsonText.reset();  // a large body is let go as soon as it has been read
  auto store = call.resources().get_as<Store>(arguments->rid);
  if (!store) return std::unexpected(wickmere::resource_id_invalid(arguments->rid));
  SharedValue replaced = store->set(arguments->key, arguments->value);
  announce(state, *store, arguments->key, arguments->value, std::move(replaced));
  return after_change(*store);
}

CommandResult has(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  auto key = a.text("key");
  if (!a) return a.error();
  return Json((*store)->has(*key));
}

CommandResult remove(StoreGroupState& state, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  auto key = a.text("key");
  if (!a) return a.error();
  SharedValue removed = (*store)->remove(*key);
  if (!removed) return Json(false);
  announce(state, **store, *key, nullptr, std::move(removed));
  if (auto saved = after_change(**store); !saved) return saved;
  return Json(true);
}

// `clear` and `reset`: a store has no defaults to go back to, so both empty it.
CommandResult clear(StoreGroupState& state, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  SharedEntries removed = (*store)->clear();
  if (removed.empty()) return Json(nullptr);
  for (auto& [key, value] : removed) announce(state, **store, key, nullptr, std::move(value));
  return after_change(**store);
}

CommandResult keys(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  return Json((*store)->keys());
}

CommandResult values(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  wickmere::JsonText list{"["};
  for (const SharedValue& value : (*store)->values()) {
    if (list.text.size() > 1) list.text.push_back(',');
    append_answer_value(list.text, value);
  }
  list.text.push_back(']');
  return list;
}

CommandResult entries(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  wickmere::JsonText list{"["};
  for (const auto& [key, value] : (*store)->entries()) {
    if (list.text.size() > 1) list.text.push_back(',');
    list.text.push_back('[');
    list.text.append(wickmere::dump_json(Json(key)));
    list.text.push_back(',');
    append_answer_value(list.text, value);
    list.text.push_back(']');
  }
  list.text.push_back(']');
  return list;
}

CommandResult length(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  return Json((*store)->length());
}

CommandResult reload(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  if (auto read = (*store)->reload(); !read) return std::unexpected(read.error());
  return Json(nullptr);
}

CommandResult save(StoreGroupState&, CommandCall& call) {
  Args a(call);
  auto store = a.resource<Store>("rid");
  if (!a) return a.error();
  if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
  return Json(nullptr);
}

// The name of a store in the group's call order: its path, which is what makes two stores one.
std::string order_name(const Store& store) { return store.path().native(); }

}  // namespace

std::string store_of_call(StoreGroupState& state, CommandCall& call) {
  if (call.command == "load" || call.command == "get_store") {
    Args a(call);
    auto path = requested_path(a, state);
    return path ? path->native() : std::string();
  }
  if (call.command == "set") {
    // Its body is read here, once; the command takes what was read.
    auto arguments = set_arguments(state, call);
    std::shared_ptr<Store> store;
    if (arguments) store = call.resources().get_as<Store>(arguments->rid);
    call.prepared = std::move(arguments);
    return store ? order_name(*store) : std::string();
  }
  Args a(call);
  auto store = a.resource<Store>("rid");
  return a ? order_name(**store) : std::string();
}

std::vector<wickmere::CommandEntry<StoreGroupState>> store_commands() {
  return {
      {"clear", clear},
      {"delete", remove},
      {"entries", entries},
      {"get", get},
      {"get_store", get_store},
      {"has", has},
      {"keys", keys},
      {"length", length},
      {"load", load},
      {"reload", reload},
      {"reset", clear},
      {"save", save},
      {"set", set, wickmere::RunsOn::RunTime, wickmere::Body::JsonText},
      {"values", values},
  };
}

}  // namespace kestrune::store
