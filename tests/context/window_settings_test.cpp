/*
 * Tests the window settings reader. JSON text goes through parse_window_settings and an already
 * built nlohmann::json value through read_window_settings; each yields a WindowSettings record or
 * an error message. The key tests take the list from accepted_window_setting_keys, split it into
 * lower camel case main keys and their alternative spellings, and check that every form reaches a
 * field of its own. The remaining tests cover defaults, null, repeated and unknown keys, value
 * classification and the wording of errors.
 */
#include "context/window_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using ::testing::HasSubstr;

WindowSettings parsed(std::string_view text) {
  auto settings = parse_window_settings(text);
  EXPECT_TRUE(settings.has_value()) << text << " → " << settings.error();
  return settings.value_or(WindowSettings{});
}

// Returns an empty string when parsing succeeds, so any HasSubstr check on the result fails along
// with the EXPECT_FALSE.
std::string error_of(std::string_view text) {
  auto settings = parse_window_settings(text);
  EXPECT_FALSE(settings.has_value()) << text;
  return settings ? std::string() : settings.error();
}

// "visibleOnAllWorkspaces" → "visible-on-all-workspaces"; empty for one-word keys.
std::string kebab(std::string_view key) {
  std::string out;
  for (char c : key) {
    // Each capital becomes a hyphen followed by its lower-case letter, so minWidth gives
    // min-width. The cast to unsigned char keeps bytes above 127 valid for isupper and tolower.
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out == key ? std::string() : out;
}

// The main keys, i.e. the accepted forms that are lower camel case.
std::vector<std::string> main_keys() {
  std::vector<std::string> keys;
  for (auto form : accepted_window_setting_keys()) {
    // A form holding a hyphen or underscore is an alternative spelling; the rest, kept in list
    // order, are the main keys. The front and back checks below therefore depend on the order of
    // accepted_window_setting_keys.
    if (form.find_first_of("-_") == std::string_view::npos) keys.emplace_back(form);
  }
  return keys;
}

TEST(WindowSettingsKeys, NinetySevenFormsForSixtyOneSettings) {
  const auto forms = accepted_window_setting_keys();
  // The 97 forms are 61 main keys, 35 kebab forms and the one snake case form. Building a set from
  // them catches a form listed twice.
  EXPECT_EQ(forms.size(), 97u);
  EXPECT_EQ(std::set<std::string_view>(forms.begin(), forms.end()).size(), 97u) << "a form is listed twice";
  const auto keys = main_keys();
  ASSERT_EQ(keys.size(), 61u);
  EXPECT_EQ(keys.front(), "label");
  EXPECT_EQ(keys.back(), "generalAutofillEnabled");

  // Every key of more than one word has its kebab form, except windowClassname.
  for (const auto& key : keys) {
    const auto form = kebab(key);
    const bool listed = std::ranges::find(forms, form) != forms.end();
    // windowClassname is the one multi-word key with no kebab form; the unknown key test checks
    // that window-classname is refused.
    if (key == "windowClassname") {
      EXPECT_FALSE(listed);
    } else if (!form.empty()) {
      EXPECT_TRUE(listed) << form;
    }
  }
  EXPECT_NE(std::ranges::find(forms, "disable_input_accessory_view"), forms.end());
}

TEST(WindowSettingsKeys, EveryOtherFormIsTheSameSetting) {
  // Giving a setting under its main key and another form at once must name the main key;
  // a form wired to the wrong setting would read both silently.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& key : main_keys()) {
    // Pairs each multi-word main key except windowClassname with its kebab form; adding the snake
    // case pair makes 35 plus 1, giving 36.
    if (const auto form = kebab(key); !form.empty() && key != "windowClassname")
      pairs.emplace_back(key, form);
  }
  pairs.emplace_back("disableInputAccessoryView", "disable_input_accessory_view");
  ASSERT_EQ(pairs.size(), 36u);
  for (const auto& [key, form] : pairs) {
    // A built object can hold both spellings because they are different strings. Null alone is
    // refused for keys such as titleBarStyle, yet the duplicate message is still required there.
    const auto object = nlohmann::json{{key, nullptr}, {form, nullptr}};
    auto settings = read_window_settings(object);
    ASSERT_FALSE(settings.has_value()) << form;
    EXPECT_THAT(settings.error(), HasSubstr("\"" + key + "\" is given more than once")) << form;
  }
}

TEST(WindowSettingsKeys, EverySettingReachesAFieldOfItsOwn) {
  // Each main key is given the first of these values that it accepts and that changes the
  // record; two keys wired to one field would then give equal records.
  const nlohmann::json candidates[] = {
      false,
      true,
      1234.5,
      "x-text",
      {{"width", 1}, {"height", 2}},
      {{"x", 1}, {"y", 2}},
      {{"red", 1}, {"green", 2}, {"blue", 3}, {"alpha", 4}},
      {{"effects", nlohmann::json::array({"e"})}},
      nlohmann::json(std::vector<int>(16, 7)),
      "overlay",
      "suspend",
      "fluentOverlay",
      "https://proxy.example",
  };
  std::vector<std::pair<std::string, WindowSettings>> changed;
  for (const auto& key : main_keys()) {
    const auto size = changed.size();
    // Candidates are tried in order, and the first one that is accepted and changes the record
    // wins. A flag that is true by default takes false, and a flag that is false by default takes
    // true. titleBarStyle maps x-text to the default Visible and so moves on to overlay, while
    // backgroundThrottling refuses the earlier texts until suspend.
    for (const auto& value : candidates) {
      auto settings = read_window_settings(nlohmann::json{{key, value}});
      if (settings && *settings != WindowSettings{}) {
        changed.emplace_back(key, *settings);
        break;
      }
    }
    // A key that no candidate changes adds no entry, so the count of 61 below fails as well.
    EXPECT_EQ(changed.size(), size + 1) << key << " changes nothing";
  }
  ASSERT_EQ(changed.size(), 61u);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    for (std::size_t j = i + 1; j < changed.size(); ++j) {
      // Pairwise distinct records show that no two main keys write the same field with the chosen
      // values.
      EXPECT_FALSE(changed[i].second == changed[j].second) << changed[i].first << " and " << changed[j].first;
    }
  }
}

TEST(WindowSettingsDefaults, EmptyObjectGivesEveryDefault) {
  const auto settings = parsed("{}");
  EXPECT_EQ(settings, WindowSettings{});
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.url, (WindowUrl{WindowUrl::Kind::AppPage, "index.html"}));
  EXPECT_EQ(settings.width, 800);
  EXPECT_EQ(settings.height, 600);
  EXPECT_FALSE(settings.minWidth || settings.minHeight || settings.maxWidth || settings.maxHeight);
  EXPECT_FALSE(settings.x || settings.y || settings.preventOverflow || settings.theme || settings.devtools);
  EXPECT_EQ(settings.title, kGenericWindowTitle);
  EXPECT_EQ(settings.titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(settings.scrollBarStyle, ScrollBarStyle::Default);

  // Member pointers tie each key to its field, so one loop checks both the default and that
  // setting the key to false reaches that same field.
  const std::vector<std::pair<const char*, bool WindowSettings::*>> trueByDefault = {
      {"create", &WindowSettings::create},
      {"dragDropEnabled", &WindowSettings::dragDropEnabled},
      {"resizable", &WindowSettings::resizable},
      {"maximizable", &WindowSettings::maximizable},
      {"minimizable", &WindowSettings::minimizable},
      {"closable", &WindowSettings::closable},
      {"focus", &WindowSettings::focus},
      {"focusable", &WindowSettings::focusable},
      {"visible", &WindowSettings::visible},
      {"decorations", &WindowSettings::decorations},
      {"shadow", &WindowSettings::shadow},
      {"allowLinkPreview", &WindowSettings::allowLinkPreview},
      {"generalAutofillEnabled", &WindowSettings::generalAutofillEnabled},
  };
  for (const auto& [key, member] : trueByDefault) {
    EXPECT_TRUE(settings.*member) << key;
    // And the key really reaches that flag.
    EXPECT_FALSE(parsed(std::string("{\"") + key + "\": false}").*member) << key;
  }
  // These flags are set through kebab and snake case forms, so the loop also shows that
  // alternative spellings reach the right field.
  const std::vector<std::pair<const char*, bool WindowSettings::*>> someFalseByDefault = {
      {"center", &WindowSettings::center},
      {"always-on-top", &WindowSettings::alwaysOnTop},
      {"javascript-disabled", &WindowSettings::javascriptDisabled},
      {"disable_input_accessory_view", &WindowSettings::disableInputAccessoryView},
  };
  for (const auto& [key, member] : someFalseByDefault) {
    EXPECT_FALSE(settings.*member) << key;
    EXPECT_TRUE(parsed(std::string("{\"") + key + "\": true}").*member) << key;
  }
}

TEST(WindowSettingsReading, NullMeansAbsentOnlyForOptionalSettings) {
  // Null for an optional setting reads as absent, so the record stays equal to the default;
  // user-agent shows that an alternative form behaves the same way.
  const auto settings = parsed(R"({"minWidth": null, "theme": null, "backgroundThrottling": null,
                                   "preventOverflow": null, "devtools": null, "user-agent": null})");
  EXPECT_EQ(settings, WindowSettings{});
  // Settings that always hold a value refuse null with an expected-type message that names the
  // key.
  for (const char* key : {"width", "title", "label", "create", "titleBarStyle", "scrollBarStyle", "url"}) {
    EXPECT_THAT(error_of(std::string("{\"") + key + "\": null}"),
                HasSubstr("window setting \"" + std::string(key) + "\": expected"));
  }
}

TEST(WindowSettingsReading, RecordsAndListsAreRead) {
  // y of -5.5 shows that positions keep fractions. The 16-entry identifier ends in 255, which is
  // read back as its last entry.
  const auto settings = parsed(R"({
    "x": 10, "y": -5.5, "min-width": 700, "maxHeight": 2000,
    "trafficLightPosition": {"x": 12, "y": 18},
    "background-color": {"red": 255, "green": 0, "blue": 16, "alpha": 128},
    "windowEffects": {"effects": ["blur"], "radius": 4},
    "dataDirectory": "/tmp/kestrune",
    "dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255],
    "proxy-url": "socks5://127.0.0.1:9050", "parent": "main", "devtools": true})");
  EXPECT_EQ(settings.x, 10);
  EXPECT_EQ(settings.y, -5.5);
  EXPECT_EQ(settings.minWidth, 700);
  EXPECT_EQ(settings.maxHeight, 2000);
  EXPECT_EQ(settings.trafficLightPosition, (LogicalPosition{12, 18}));
  EXPECT_EQ(settings.backgroundColor, (Color{255, 0, 16, 128}));
  ASSERT_TRUE(settings.windowEffects);
  EXPECT_EQ(settings.windowEffects->effects, std::vector<std::string>{"blur"});
  EXPECT_EQ(settings.windowEffects->radius, 4);
  EXPECT_FALSE(settings.windowEffects->state || settings.windowEffects->color);
  EXPECT_EQ(settings.dataDirectory, std::filesystem::path("/tmp/kestrune"));
  ASSERT_TRUE(settings.dataStoreIdentifier);
  EXPECT_EQ((*settings.dataStoreIdentifier)[15], 255);
  EXPECT_EQ(settings.proxyUrl, "socks5://127.0.0.1:9050");
  EXPECT_EQ(settings.parent, "main");
  EXPECT_EQ(settings.devtools, true);
}

TEST(WindowSettingsReading, RepeatedSettingIsAnErrorNamingIt) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Repeats are found per setting, not per spelling, and the message always names the main key. A
  // nlohmann::json object holds one value per key, so repeats of a single spelling show only in
  // the text itself. A repeated member inside a record value is named as a member.
  const Case cases[] = {
      {R"({"minWidth": 700, "min-width": 700})", R"(the window setting "minWidth" is given more than once)"},
      {R"({"minWidth": 700, "minWidth": 500})", R"(the window setting "minWidth" is given more than once)"},
      {R"({"min-width": 1, "min-width": 1})", R"(the window setting "minWidth" is given more than once)"},
      {R"({"disable-input-accessory-view": true, "disable_input_accessory_view": false})",
       R"(the window setting "disableInputAccessoryView" is given more than once)"},
      {R"({"trafficLightPosition": {"x": 1, "x": 2, "y": 0}})",
       R"(window setting "trafficLightPosition": member "x" is given more than once)"},
  };
  for (const auto& c : cases) EXPECT_THAT(error_of(c.text), HasSubstr(c.message)) << c.text;
}

TEST(WindowSettingsReading, UnknownKeyIsNamedWithEveryAcceptedForm) {
  // Matching is exact: other cases, snake case and a kebab form that does not exist are unknown.
  for (const char* key : {"minwidth", "MinWidth", "min_width", "window-classname", "windowClassName", ""}) {
    const auto message = error_of(std::string("{\"") + key + "\": 1}");
    EXPECT_THAT(message, HasSubstr("unknown window setting \"" + std::string(key) + "\""));
    // The message lists every accepted form in quotes, whichever key was wrong, including the
    // empty key.
    for (auto form : accepted_window_setting_keys()) {
      EXPECT_THAT(message, HasSubstr("\"" + std::string(form) + "\"")) << key;
    }
  }
}

TEST(WindowSettingsReading, UrlClassification) {
  using Kind = WindowUrl::Kind;
  // A scheme counts only when the text starts with a letter and reaches a colon before any slash.
  // http and https in any case give External, and any other scheme, even https-x, gives
  // CustomScheme. Everything else, including the empty text, is an app page, and the text is kept
  // as written.
  const std::pair<const char*, Kind> cases[] = {
      {"index.html", Kind::AppPage},
      {"/settings/index.html", Kind::AppPage},
      {"", Kind::AppPage},
      {"pages/a:b.html", Kind::AppPage},  // a "/" before the colon: not a scheme
      {"1abc:def", Kind::AppPage},        // a scheme starts with a letter
      {"https://example.com/app", Kind::External},
      {"http://localhost:1420", Kind::External},
      {"HTTPS://EXAMPLE.COM", Kind::External},
      {"wickmere://localhost/index.html", Kind::CustomScheme},
      {"mailto:someone@example.com", Kind::CustomScheme},
      {"https-x://example.com", Kind::CustomScheme},
  };
  for (const auto& [text, kind] : cases) {
    // Dumping through nlohmann::json quotes and escapes the text, so each case forms valid JSON.
    const auto settings = parsed(std::string(R"({"url": )") + nlohmann::json(text).dump() + "}");
    EXPECT_EQ(settings.url, (WindowUrl{kind, text})) << text;
  }
  EXPECT_THAT(error_of(R"({"url": 42})"), HasSubstr("window setting \"url\": expected a text"));
}

TEST(WindowSettingsReading, ThemeAndTitleBarStyleCompareInLowerCase) {
  // These two settings never refuse text. After lower-casing, anything other than dark gives
  // Light, and an unknown style such as hidden gives Visible. Only a value that is not text is
  // refused.
  const std::pair<const char*, Theme> themes[] = {
      {"dark", Theme::Dark},   {"DARK", Theme::Dark},  {"Dark", Theme::Dark},
      {"light", Theme::Light}, {"blue", Theme::Light}, {"", Theme::Light},
  };
  for (const auto& [text, theme] : themes) {
    EXPECT_EQ(parsed(std::string(R"({"theme": ")") + text + "\"}").theme, theme) << text;
  }
  const std::pair<const char*, TitleBarStyle> styles[] = {
      {"overlay", TitleBarStyle::Overlay},         {"OVERLAY", TitleBarStyle::Overlay},
      {"Transparent", TitleBarStyle::Transparent}, {"visible", TitleBarStyle::Visible},
      {"hidden", TitleBarStyle::Visible},
  };
  for (const auto& [text, style] : styles) {
    EXPECT_EQ(parsed(std::string(R"({"title-bar-style": ")") + text + "\"}").titleBarStyle, style) << text;
  }
  EXPECT_THAT(error_of(R"({"theme": true})"), HasSubstr("window setting \"theme\": expected a text"));
}

TEST(WindowSettingsReading, ThrottlingAndScrollBarAcceptExactValuesOnly) {
  EXPECT_EQ(parsed(R"({"backgroundThrottling": "suspend"})").backgroundThrottling,
            BackgroundThrottling::Suspend);
  EXPECT_EQ(parsed(R"({"background-throttling": "disabled"})").backgroundThrottling,
            BackgroundThrottling::Disabled);
  EXPECT_EQ(parsed(R"({"backgroundThrottling": "throttle"})").backgroundThrottling,
            BackgroundThrottling::Throttle);
  EXPECT_EQ(parsed(R"({"scrollBarStyle": "fluentOverlay"})").scrollBarStyle, ScrollBarStyle::FluentOverlay);
  EXPECT_EQ(parsed(R"({"scroll-bar-style": "default"})").scrollBarStyle, ScrollBarStyle::Default);

  // Unlike theme, these settings match exactly and list their choices when refusing; Suspend and
  // fluentoverlay fail only by case. The message quotes the key as written.
  const std::string throttling = R"(expected one of "disabled", "suspend" or "throttle")";
  const std::string scrollBar = R"(expected one of "default" or "fluentOverlay")";
  const std::pair<const char*, std::string> refused[] = {
      {R"({"backgroundThrottling": "Suspend"})", R"(window setting "backgroundThrottling": )" + throttling},
      {R"({"background-throttling": "off"})", R"(window setting "background-throttling": )" + throttling},
      {R"({"backgroundThrottling": 1})", throttling},
      {R"({"scrollBarStyle": "fluentoverlay"})", R"(window setting "scrollBarStyle": )" + scrollBar},
      {R"({"scrollBarStyle": "Default"})", scrollBar},
  };
  for (const auto& [text, message] : refused) EXPECT_THAT(error_of(text), HasSubstr(message)) << text;
}

TEST(WindowSettingsReading, PreventOverflowIsAFlagOrAMargin) {
  // The last accepted case reaches 4294967295, the top of the range named in the error message
  // below.
  const std::pair<const char*, PreventOverflow> accepted[] = {
      {R"({"preventOverflow": true})", PreventOverflow(true)},
      {R"({"prevent-overflow": false})", PreventOverflow(false)},
      {R"({"preventOverflow": {"width": 10, "height": 20}})", PreventOverflow(OverflowMargin{10, 20})},
      {R"({"preventOverflow": {"width": 4294967295, "height": 0}})",
       PreventOverflow(OverflowMargin{4294967295u, 0})},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(parsed(text).preventOverflow, value) << text;

  const std::string range = "expected an integer from 0 to 4294967295";
  // One above the top, a negative number, a fraction and a quoted number all fail the same range
  // check. A missing or extra member, and a value that is neither a boolean nor an object, are
  // refused with their own messages.
  const std::pair<const char*, std::string> refused[] = {
      {R"({"preventOverflow": {"width": 4294967296, "height": 0}})", R"(member "width": )" + range},
      {R"({"preventOverflow": {"width": 0, "height": -1}})", R"(member "height": )" + range},
      {R"({"preventOverflow": {"width": 1.5, "height": 0}})", R"(member "width": )" + range},
      {R"({"preventOverflow": {"width": "10", "height": 0}})", R"(member "width": )" + range},
      {R"({"preventOverflow": {"width": 10}})", R"(member "height" is missing)"},
      {R"({"preventOverflow": {"width": 1, "height": 1, "depth": 1}})", R"(unknown member "depth")"},
      {R"({"prevent-overflow": "yes"})",
       R"(window setting "prevent-overflow": expected a boolean or an object)"},
      {R"({"preventOverflow": [10, 20]})",
       R"(window setting "preventOverflow": expected a boolean or an object)"},
  };
  for (const auto& [text, message] : refused) EXPECT_THAT(error_of(text), HasSubstr(message)) << text;

  // A JSON value built in code holds its integers signed, unlike parsed text.
  using nlohmann::json;
  const auto built = read_window_settings(json{{"preventOverflow", {{"width", 5}, {"height", 6}}}});
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(built->preventOverflow, PreventOverflow(OverflowMargin{5, 6}));
  // A negative built integer must fail the same range check, so both the signed and the unsigned
  // number kinds are checked.
  const auto negative = read_window_settings(json{{"preventOverflow", {{"width", -5}, {"height", 6}}}});
  ASSERT_FALSE(negative.has_value());
  EXPECT_THAT(negative.error(), HasSubstr(R"(member "width": )" + range));
}

TEST(WindowSettingsReading, WrongTypesNameTheKeyAsWritten) {
  // Messages quote the key as the caller wrote it and describe what was found: the text, true, the
  // number, an array. proxyUrl needs an absolute address, so a bare host name is refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"width": "800"})", R"(window setting "width": expected a number, found the text "800")"},
      {R"({"min-width": true})", R"(window setting "min-width": expected a number, found true)"},
      {R"({"create": 1})", R"(window setting "create": expected a boolean, found the number 1)"},
      {R"({"label": ["main"]})", R"(window setting "label": expected a text, found an array)"},
      {R"({"background-color": {"red": 256, "green": 0, "blue": 0, "alpha": 0}})",
       R"(window setting "background-color" member "red": expected an integer from 0 to 255)"},
      {R"({"dataStoreIdentifier": [1, 2, 3]})",
       R"(window setting "dataStoreIdentifier": expected an array of 16)"},
      {R"({"windowEffects": {"radius": 2}})",
       R"(window setting "windowEffects": member "effects" is missing)"},
      {R"({"proxyUrl": "proxy.local"})", R"(window setting "proxyUrl": expected an absolute address)"},
  };
  for (const auto& [text, message] : cases) EXPECT_THAT(error_of(text), HasSubstr(message)) << text;
}

TEST(WindowSettingsReading, TextThatIsNotAnObjectIsRefused) {
  EXPECT_THAT(error_of("[]"), HasSubstr("window settings must be a JSON object, found an array"));
  EXPECT_THAT(error_of(R"({"width": 800)"), HasSubstr("window settings are not valid JSON"));
  // 1e400 overflows a double, and nlohmann::json's parser refuses it, so it is reported as invalid
  // JSON just like the unterminated object. A JSON string passed as a built value is refused as
  // well.
  EXPECT_THAT(error_of("{\"width\": 1e400}"), HasSubstr("window settings are not valid JSON"));
  EXPECT_FALSE(read_window_settings(nlohmann::json("main")).has_value());
}

}  // namespace
}  // namespace kestrune
