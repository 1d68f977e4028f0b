/*
 * Turns window settings, given as JSON text or as a parsed JSON value, into a WindowSettings
 * record, or into one error text that names where the problem is. Each field type has a Reader
 * specialisation that checks the JSON kind and bounds. The kSettings table ties every accepted key
 * spelling to an assign function built from a member pointer and its Reader. read_settings checks
 * the whole object first: unknown keys, then keys repeated in the text, then two spellings of one
 * setting, then repeats inside a member's value. Only after that does it assign values in object
 * order. parse_window_settings records repeated keys during parsing, because the parsed object
 * keeps only one value per key.
 */
#include "context/window_settings.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <type_traits>
#include <utility>

#include "text/ascii_case.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

// Every reader gives back either its value or an error text that already starts with the place the
// value was read from.
template <class T>
using Read = std::expected<T, std::string>;

// Keys and values come from the user's text: they are written back with JSON escapes, and bytes
// that are not UTF-8 are replaced rather than thrown on.
std::string json_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Wrapping the text in a JSON string returns it in double quotes with escapes. For example, width
// becomes "width" and a text holding a quote gets \".
std::string quote_text(std::string_view text) { return json_text(json(std::string(text))); }

// Names the kind of value that was found, and includes the value itself for booleans, texts and
// numbers. For example, 12 gives "the number 12" and an object gives only "an object".
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::string:
      return "the text " + json_text(value);
    // Signed, unsigned and floating numbers are all described the same way.
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "the number " + json_text(value);
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "an unreadable value";
  }
}

// `where` is the place in the settings that the value was read from, for instance
// `window setting "width"`; every error text starts with it.
std::unexpected<std::string> wrong(const std::string& where, std::string_view expected, const json& found) {
  return std::unexpected(where + ": expected " + std::string(expected) + ", found " + describe(found));
}

// Accepts only JSON integers from 0 to the maximum of Int. Floats such as 3.0 and negative numbers
// are refused. For example, 300 read as std::uint8_t gives "expected an integer from 0 to 255,
// found the number 300".
template <class Int>
Read<Int> read_unsigned(const json& value, const std::string& where) {
  constexpr auto kMax = std::numeric_limits<Int>::max();
  // Parsed text stores non-negative integers as unsigned, but a JSON value built in code holds
  // them signed; both are accepted.
  std::optional<std::uint64_t> number;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    number = static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  // The bound is checked on the 64-bit value before narrowing, so an out-of-range number is
  // refused instead of wrapping.
  if (number && *number <= kMax) return static_cast<Int>(*number);
  return wrong(where, "an integer from 0 to " + std::to_string(kMax), value);
}

// One value of a setting, by the type it has in the record.
template <class T>
struct Reader;

// Only a JSON boolean is accepted; 0, 1 and the text "true" are refused.
template <>
struct Reader<bool> {
  static Read<bool> read(const json& value, const std::string& where) {
    if (!value.is_boolean()) return wrong(where, "a boolean", value);
    return value.get<bool>();
  }
};

template <>
struct Reader<double> {
  // Integers are accepted too and converted to double.
  static Read<double> read(const json& value, const std::string& where) {
    if (!value.is_number()) return wrong(where, "a number", value);
    return value.get<double>();
  }
};

template <>
struct Reader<std::string> {
  static Read<std::string> read(const json& value, const std::string& where) {
    if (!value.is_string()) return wrong(where, "a text", value);
    return value.get<std::string>();
  }
};

template <>
struct Reader<std::filesystem::path> {
  // The text is taken as the path without resolving or checking it.
  static Read<std::filesystem::path> read(const json& value, const std::string& where) {
    if (!value.is_string()) return wrong(where, "a path", value);
    return std::filesystem::path(value.get<std::string>());
  }
};

template <>
struct Reader<std::vector<std::string>> {
  // The first item that is not a text stops the read. Its error names the index, as `where`
  // followed by " item 2".
  static Read<std::vector<std::string>> read(const json& value, const std::string& where) {
    if (!value.is_array()) return wrong(where, "an array of texts", value);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = Reader<std::string>::read(value[i], where + " item " + std::to_string(i));
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
};

template <class T>
struct Reader<std::optional<T>> {
  // A JSON null gives an empty optional, so an explicit null clears the member. Any other value
  // must read as T, and its errors keep the same place.
  static Read<std::optional<T>> read(const json& value, const std::string& where) {
    if (value.is_null()) return std::optional<T>();
    auto inner = Reader<T>::read(value, where);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

// A scheme as RFC 3986 writes it (a letter, then letters, digits, "+", "-" or ".") followed by
// a colon is what makes a text an absolute address; anything else is a path.
std::optional<std::string> address_scheme(std::string_view text) {
  const auto colon = text.find(':');
  // A colon in first place would make the scheme empty.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  const bool wellFormed = std::ranges::all_of(scheme, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  if (!wellFormed) return std::nullopt;
  // Lowercased so that callers compare schemes regardless of case.
  return to_lower_ascii(scheme);
}

template <>
struct Reader<WindowUrl> {
  // Text without a scheme is an app page, http or https in any case is external, and any other
  // scheme is a custom scheme. The text itself is stored unchanged in each case.
  static Read<WindowUrl> read(const json& value, const std::string& where) {
    if (!value.is_string()) return wrong(where, "a text", value);
    auto text = value.get<std::string>();
    const auto scheme = address_scheme(text);
    if (!scheme) return WindowUrl{WindowUrl::Kind::AppPage, std::move(text)};
    const bool web = *scheme == "http" || *scheme == "https";
    return WindowUrl{web ? WindowUrl::Kind::External : WindowUrl::Kind::CustomScheme, std::move(text)};
  }
};

template <>
struct Reader<Theme> {
  // Only "dark" in any case gives Dark. Every other text gives Light without an error; only a
  // non-text value is refused.
  static Read<Theme> read(const json& value, const std::string& where) {
    if (!value.is_string()) return wrong(where, "a text", value);
    return to_lower_ascii(value.get<std::string>()) == "dark" ? Theme::Dark : Theme::Light;
  }
};

template <>
struct Reader<TitleBarStyle> {
  // Unrecognised texts fall back to Visible instead of being refused.
  static Read<TitleBarStyle> read(const json& value, const std::string& where) {
    if (!value.is_string()) return wrong(where, "a text", value);
    const auto style = to_lower_ascii(value.get<std::string>());
    if (style == "transparent") return TitleBarStyle::Transparent;
    if (style == "overlay") return TitleBarStyle::Overlay;
    return TitleBarStyle::Visible;
  }
};

// A setting that takes exactly one of a few texts, case included.
template <class Enum, std::size_t N>
Read<Enum> read_exact_choice(const json& value, const std::string& where,
                             const std::array<std::pair<std::string_view, Enum>, N>& choices) {
  // Builds the list of choices for the error. With three choices the separators are " ", ", " and
  // " or ", giving one of "a", "b" or "c". With two choices it gives one of "a" or "b".
  std::string accepted = "one of";
  for (std::size_t i = 0; i < N; ++i) {
    accepted += (i == 0 ? " " : i + 1 == N ? " or " : ", ") + quote_text(choices[i].first);
  }
  if (!value.is_string()) return wrong(where, accepted, value);
  const auto text = value.get<std::string>();
  for (const auto& [name, choice] : choices) {
    // The comparison is exact, so "Throttle" does not match "throttle".
    if (text == name) return choice;
  }
  return wrong(where, accepted, value);
}

template <>
struct Reader<BackgroundThrottling> {
  static Read<BackgroundThrottling> read(const json& value, const std::string& where) {
    static constexpr std::array<std::pair<std::string_view, BackgroundThrottling>, 3> kChoices{{
        {"disabled", BackgroundThrottling::Disabled},
        {"suspend", BackgroundThrottling::Suspend},
        {"throttle", BackgroundThrottling::Throttle},
    }};
    return read_exact_choice(value, where, kChoices);
  }
};

template <>
struct Reader<ScrollBarStyle> {
  // The camel-case spelling "fluentOverlay" must be matched exactly.
  static Read<ScrollBarStyle> read(const json& value, const std::string& where) {
    static constexpr std::array<std::pair<std::string_view, ScrollBarStyle>, 2> kChoices{{
        {"default", ScrollBarStyle::Default},
        {"fluentOverlay", ScrollBarStyle::FluentOverlay},
    }};
    return read_exact_choice(value, where, kChoices);
  }
};

// One member a nested record may have, and whether the record must contain it.
struct MemberRule {
  std::string_view name;
  bool required;
};

// A nested record is an object of exactly its members; a member the record does not have is
// refused, as an unknown setting is.
std::expected<void, std::string> check_members(const json& value, const std::string& where,
                                               std::string_view expected,
                                               std::initializer_list<MemberRule> members) {
  // Unknown members are checked before missing ones. An object with both kinds of problem
  // therefore reports the unknown member, listing every member the record accepts.
  if (!value.is_object()) return wrong(where, expected, value);
  for (const auto& [key, item] : value.items()) {
    const bool known = std::ranges::any_of(members, [&](const MemberRule& m) { return m.name == key; });
    if (!known) {
      std::string names;
      for (const auto& m : members) names += (names.empty() ? "" : ", ") + quote_text(m.name);
      return std::unexpected(where + ": unknown member " + quote_text(key) + ", expected " + names);
    }
  }
  // Only members marked required are checked for presence here.
  for (const auto& m : members) {
    if (m.required && !value.contains(m.name)) {
      return std::unexpected(where + ": member " + quote_text(m.name) + " is missing");
    }
  }
  return {};
}

// For example, where `window setting "preventOverflow"` and member width give `window setting
// "preventOverflow" member "width"`.
std::string member_place(const std::string& where, std::string_view member) {
  return where + " member " + quote_text(member);
}

// Reads a member into `out`; a missing optional member stays absent.
template <class T>
std::expected<void, std::string> read_member(const json& object, const std::string& where,
                                             std::string_view member, T& out) {
  // A missing member leaves `out` as it was, so the field keeps its default.
  const auto found = object.find(member);
  if (found == object.end()) return {};
  auto value = Reader<T>::read(*found, member_place(where, member));
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

template <class Int>
std::expected<void, std::string> read_unsigned_member(const json& object, const std::string& where,
                                                      std::string_view member, Int& out) {
  // at() throws when the member is absent. The callers only read members that check_members has
  // already required.
  auto value = read_unsigned<Int>(object.at(member), member_place(where, member));
  if (!value) return std::unexpected(std::move(value.error()));
  out = *value;
  return {};
}

template <>
struct Reader<PreventOverflow> {
  static Read<PreventOverflow> read(const json& value, const std::string& where) {
    // A boolean is taken as is; otherwise both margins must be present.
    if (value.is_boolean()) return PreventOverflow(value.get<bool>());
    constexpr std::string_view kExpected = "a boolean or an object of \"width\" and \"height\"";
    if (!value.is_object()) return wrong(where, kExpected, value);
    if (auto ok = check_members(value, where, kExpected, {{"width", true}, {"height", true}}); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    OverflowMargin margin;
    // Each margin is bounded by the integer type of its OverflowMargin field.
    if (auto ok = read_unsigned_member(value, where, "width", margin.width); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    if (auto ok = read_unsigned_member(value, where, "height", margin.height); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    return PreventOverflow(margin);
  }
};

template <>
struct Reader<LogicalPosition> {
  static Read<LogicalPosition> read(const json& value, const std::string& where) {
    // Both coordinates are required; each is read with the Reader for its field's type.
    if (auto ok = check_members(value, where, "an object of \"x\" and \"y\"", {{"x", true}, {"y", true}});
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    LogicalPosition position;
    if (auto ok = read_member(value, where, "x", position.x); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = read_member(value, where, "y", position.y); !ok)
      return std::unexpected(std::move(ok.error()));
    return position;
  }
};

template <>
struct Reader<Color> {
  static Read<Color> read(const json& value, const std::string& where) {
    if (auto ok = check_members(value, where, "an object of \"red\", \"green\", \"blue\" and \"alpha\"",
                                {{"red", true}, {"green", true}, {"blue", true}, {"alpha", true}});
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    Color color;
    // Channels are read in the order red, green, blue, alpha. The first bad channel stops the
    // read, and the error names that channel.
    for (auto [name, channel] : {std::pair{"red", &color.red}, std::pair{"green", &color.green},
                                 std::pair{"blue", &color.blue}, std::pair{"alpha", &color.alpha}}) {
      if (auto ok = read_unsigned_member(value, where, name, *channel); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    }
    return color;
  }
};

template <>
struct Reader<WindowEffects> {
  static Read<WindowEffects> read(const json& value, const std::string& where) {
    // Only "effects" is required; the other members may be left out and then keep their defaults.
    if (auto ok = check_members(value, where, "an object of \"effects\", \"state\", \"radius\" and \"color\"",
                                {{"effects", true}, {"state", false}, {"radius", false}, {"color", false}});
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    WindowEffects effects;
    // One result is reused for each member, and the first error is returned.
    std::expected<void, std::string> ok;
    if (ok = read_member(value, where, "effects", effects.effects); !ok) return std::unexpected(ok.error());
    if (ok = read_member(value, where, "state", effects.state); !ok) return std::unexpected(ok.error());
    if (ok = read_member(value, where, "radius", effects.radius); !ok) return std::unexpected(ok.error());
    if (ok = read_member(value, where, "color", effects.color); !ok) return std::unexpected(ok.error());
    return effects;
  }
};

template <>
struct Reader<std::array<std::uint8_t, 16>> {
  // An array of another length is refused as a whole. Each item must be an integer from 0 to 255;
  // for example, 300 in the fourth place fails as " item 3".
  static Read<std::array<std::uint8_t, 16>> read(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 16) return wrong(where, "an array of 16 bytes", value);
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto byte = read_unsigned<std::uint8_t>(value[i], where + " item " + std::to_string(i));
      if (!byte) return std::unexpected(std::move(byte.error()));
      bytes[i] = *byte;
    }
    return bytes;
  }
};

// The proxy is given as text but must be a whole address, scheme included.
struct ProxyAddress {
  static Read<std::optional<std::string>> read(const json& value, const std::string& where) {
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string() || !address_scheme(value.get<std::string>())) {
      return wrong(where, "an absolute address", value);
    }
    return std::optional<std::string>(value.get<std::string>());
  }
};

using Assign = std::expected<void, std::string> (*)(const json&, const std::string&, WindowSettings&);

// One function is instantiated per member pointer. The reader is chosen from the member's type
// with cv and reference removed, unless another reader is given. The member is written only after
// a successful read.
template <auto Member,
          class ReaderType = Reader<std::remove_cvref_t<decltype(std::declval<WindowSettings&>().*Member)>>>
std::expected<void, std::string> assign(const json& value, const std::string& where, WindowSettings& into) {
  auto read = ReaderType::read(value, where);
  if (!read) return std::unexpected(std::move(read.error()));
  into.*Member = std::move(*read);
  return {};
}

// The canonical key, up to two other spellings, and the function that reads the value into its
// member. Unused slots in `otherForms` are empty.
struct SettingRule {
  std::string_view key;
  std::array<std::string_view, 2> otherForms;
  Assign assign;
};

using W = WindowSettings;

// The settings in the record's order with every key form the format accepts.
constexpr std::array<SettingRule, 61> kSettings{{
    {"label", {}, assign<&W::label>},
    {"create", {}, assign<&W::create>},
    {"url", {}, assign<&W::url>},
    {"userAgent", {"user-agent"}, assign<&W::userAgent>},
    {"dragDropEnabled", {"drag-drop-enabled"}, assign<&W::dragDropEnabled>},
    {"center", {}, assign<&W::center>},
    {"x", {}, assign<&W::x>},
    {"y", {}, assign<&W::y>},
    {"width", {}, assign<&W::width>},
    {"height", {}, assign<&W::height>},
    {"minWidth", {"min-width"}, assign<&W::minWidth>},
    {"minHeight", {"min-height"}, assign<&W::minHeight>},
    {"maxWidth", {"max-width"}, assign<&W::maxWidth>},
    {"maxHeight", {"max-height"}, assign<&W::maxHeight>},
    {"preventOverflow", {"prevent-overflow"}, assign<&W::preventOverflow>},
    {"resizable", {}, assign<&W::resizable>},
    {"maximizable", {}, assign<&W::maximizable>},
    {"minimizable", {}, assign<&W::minimizable>},
    {"closable", {}, assign<&W::closable>},
    {"title", {}, assign<&W::title>},
    {"fullscreen", {}, assign<&W::fullscreen>},
    {"focus", {}, assign<&W::focus>},
    {"focusable", {}, assign<&W::focusable>},
    {"transparent", {}, assign<&W::transparent>},
    {"maximized", {}, assign<&W::maximized>},
    {"visible", {}, assign<&W::visible>},
    {"decorations", {}, assign<&W::decorations>},
    {"alwaysOnBottom", {"always-on-bottom"}, assign<&W::alwaysOnBottom>},
    {"alwaysOnTop", {"always-on-top"}, assign<&W::alwaysOnTop>},
    {"visibleOnAllWorkspaces", {"visible-on-all-workspaces"}, assign<&W::visibleOnAllWorkspaces>},
    {"contentProtected", {"content-protected"}, assign<&W::contentProtected>},
    {"skipTaskbar", {"skip-taskbar"}, assign<&W::skipTaskbar>},
    {"windowClassname", {}, assign<&W::windowClassname>},
    {"theme", {}, assign<&W::theme>},
    {"titleBarStyle", {"title-bar-style"}, assign<&W::titleBarStyle>},
    {"trafficLightPosition", {"traffic-light-position"}, assign<&W::trafficLightPosition>},
    {"hiddenTitle", {"hidden-title"}, assign<&W::hiddenTitle>},
    {"acceptFirstMouse", {"accept-first-mouse"}, assign<&W::acceptFirstMouse>},
    {"tabbingIdentifier", {"tabbing-identifier"}, assign<&W::tabbingIdentifier>},
    {"additionalBrowserArgs", {"additional-browser-args"}, assign<&W::additionalBrowserArgs>},
    {"shadow", {}, assign<&W::shadow>},
    {"windowEffects", {"window-effects"}, assign<&W::windowEffects>},
    {"incognito", {}, assign<&W::incognito>},
    {"parent", {}, assign<&W::parent>},
    {"proxyUrl", {"proxy-url"}, assign<&W::proxyUrl, ProxyAddress>},
    {"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}, assign<&W::zoomHotkeysEnabled>},
    {"browserExtensionsEnabled", {"browser-extensions-enabled"}, assign<&W::browserExtensionsEnabled>},
    {"useHttpsScheme", {"use-https-scheme"}, assign<&W::useHttpsScheme>},
    {"devtools", {}, assign<&W::devtools>},
    {"backgroundColor", {"background-color"}, assign<&W::backgroundColor>},
    {"backgroundThrottling", {"background-throttling"}, assign<&W::backgroundThrottling>},
    {"javascriptDisabled", {"javascript-disabled"}, assign<&W::javascriptDisabled>},
    {"allowLinkPreview", {"allow-link-preview"}, assign<&W::allowLinkPreview>},
    {"disableInputAccessoryView",
     {"disable-input-accessory-view", "disable_input_accessory_view"},
     assign<&W::disableInputAccessoryView>},
    {"dataDirectory", {"data-directory"}, assign<&W::dataDirectory>},
    {"dataStoreIdentifier", {"data-store-identifier"}, assign<&W::dataStoreIdentifier>},
    {"scrollBarStyle", {"scroll-bar-style"}, assign<&W::scrollBarStyle>},
    {"activityName", {"activity-name"}, assign<&W::activityName>},
    {"createdByActivityName", {"created-by-activity-name"}, assign<&W::createdByActivityName>},
    {"requestedBySceneIdentifier", {"requested-by-scene-identifier"}, assign<&W::requestedBySceneIdentifier>},
    {"generalAutofillEnabled", {"general-autofill-enabled"}, assign<&W::generalAutofillEnabled>},
}};

// Built once, on first use: each setting's canonical key followed by its non-empty other forms, in
// table order. The views point at string literals, so they stay valid for the whole run.
const std::vector<std::string_view>& key_forms() {
  static const std::vector<std::string_view> forms = [] {
    std::vector<std::string_view> all;
    for (const auto& rule : kSettings) {
      all.push_back(rule.key);
      for (auto form : rule.otherForms) {
        if (!form.empty()) all.push_back(form);
      }
    }
    return all;
  }();
  return forms;
}

// Returns a pointer into kSettings for whichever spelling of a setting the key is, or null when no
// rule has it.
const SettingRule* rule_for(std::string_view key) {
  // An empty key would otherwise match the unused slots of `otherForms`.
  if (key.empty()) return nullptr;
  for (const auto& rule : kSettings) {
    if (rule.key == key || std::ranges::find(rule.otherForms, key) != rule.otherForms.end()) return &rule;
  }
  return nullptr;
}

// The message lists every accepted spelling, so it names well over a hundred keys.
std::string unknown_key_error(std::string_view key) {
  std::string message = "unknown window setting " + quote_text(key) + "; the accepted keys are ";
  bool first = true;
  for (auto form : key_forms()) {
    message += (first ? "" : ", ") + quote_text(form);
    first = false;
  }
  return message;
}

// For example, setting userAgent with forms userAgent and user-agent gives `the window setting
// "userAgent" is given more than once: "userAgent", "user-agent"`.
std::string given_twice(std::string_view setting, const std::vector<std::string_view>& forms) {
  std::string message = "the window setting " + quote_text(setting) + " is given more than once:";
  for (std::size_t i = 0; i < forms.size(); ++i) message += (i == 0 ? " " : ", ") + quote_text(forms[i]);
  return message;
}

// A key written twice in the text, found while parsing; `member` is set when the repeat is
// inside the value of the top-level key `key`.
struct RepeatedKey {
  // The top-level key, as written in the text.
  std::string key;
  // The repeated member's name, or empty when the top-level key itself is repeated.
  std::optional<std::string> member;
};

// The checks run in a fixed order, and the first failure is returned. No value is read until every
// key is known and no key appears twice.
Read<WindowSettings> read_settings(const json& object, const std::optional<RepeatedKey>& repeated) {
  if (!object.is_object()) {
    return std::unexpected("window settings must be a JSON object, found " + describe(object));
  }
  // Unknown keys are reported first, even when the same unknown key is also repeated.
  for (const auto& [key, value] : object.items()) {
    if (rule_for(key) == nullptr) return std::unexpected(unknown_key_error(key));
  }
  if (repeated && !repeated->member) {
    // The rule exists: a repeated top-level key is still a key of the object, and every key passed
    // the check above.
    const auto* rule = rule_for(repeated->key);
    // The same spelling is listed twice; for example, "width" given twice ends with "width",
    // "width". The setting is named by its canonical key.
    return std::unexpected(given_twice(rule->key, {repeated->key, repeated->key}));
  }
  // Two different spellings of one setting are refused together, for example "alwaysOnTop" with
  // "always-on-top".
  for (const auto& rule : kSettings) {
    std::vector<std::string_view> present;
    if (object.contains(rule.key)) present.push_back(rule.key);
    for (auto form : rule.otherForms) {
      if (!form.empty() && object.contains(form)) present.push_back(form);
    }
    if (present.size() > 1) return std::unexpected(given_twice(rule.key, present));
  }
  // A repeat nested inside a setting's value is reported only after every top-level check has
  // passed.
  if (repeated) {
    return std::unexpected("window setting " + quote_text(repeated->key) + ": member " +
                           quote_text(*repeated->member) + " is given more than once");
  }

  WindowSettings settings;
  // Values are assigned in the object's order, and the first value that fails stops the read. The
  // place in the error uses the key as written, such as `window setting "user-agent"`. Settings
  // that are absent keep the defaults of WindowSettings.
  for (const auto& [key, value] : object.items()) {
    if (auto ok = rule_for(key)->assign(value, "window setting " + quote_text(key), settings); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  return settings;
}

}  // namespace

// The span views the static vector from key_forms, so it stays valid after the call.
std::span<const std::string_view> accepted_window_setting_keys() { return key_forms(); }

// A parsed value no longer shows repeated keys, so only the checks on the object itself apply.
std::expected<WindowSettings, std::string> read_window_settings(const nlohmann::json& object) {
  return read_settings(object, std::nullopt);
}

std::expected<WindowSettings, std::string> parse_window_settings(std::string_view jsonText) {
  // nlohmann's objects keep one value per key, so repeats are caught while the text is read.
  std::vector<std::set<std::string, std::less<>>> open;
  std::string topKey;
  std::optional<RepeatedKey> repeated;
  // The callback relies on keys of the outermost object arriving at depth 1.
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      // A new object starts with no keys seen, including objects nested inside arrays.
      open.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      open.pop_back();
    } else if (event == json::parse_event_t::key && !open.empty()) {
      auto key = parsed.get<std::string>();
      // Remembers the latest top-level key, so that a repeat deeper in its value can be blamed on
      // it.
      if (depth == 1) topKey = key;
      // Only the first repeat is kept. For example, {"preventOverflow": {"width": 1, "width": 2}}
      // records preventOverflow with member width.
      if (!open.back().insert(key).second && !repeated) {
        repeated = depth == 1 ? RepeatedKey{key, std::nullopt} : RepeatedKey{topKey, key};
      }
    }
    // Returning true keeps every parsed value in the result.
    return true;
  };
  json object;
  try {
    // Malformed text throws, and the library's message is appended to the error.
    object = json::parse(jsonText, watch);
  } catch (const json::exception& e) {
    return std::unexpected(std::string("window settings are not valid JSON: ") + e.what());
  }
  // The repeat found during parsing is checked together with the object's own checks, in
  // read_settings' order.
  return read_settings(object, repeated);
}

}  // namespace kestrune
