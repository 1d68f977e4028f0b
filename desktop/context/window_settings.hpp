#pragma once
// The window record and the reading rules of the form in which window settings are written
// (a JSON object). The fields carry the names of the configuration keys, so a setting is found
// under the same name in the record and in the text.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune {

// The title a window gets when its settings give none.
inline constexpr std::string_view kGenericWindowTitle = "Wickmere App";

// The address a window opens: a path of the application's own page, an external http(s)
// address, or an address of another scheme.
struct WindowUrl {
  enum class Kind { AppPage, External, CustomScheme };
  Kind kind = Kind::AppPage;
  std::string value = "index.html";

  bool operator==(const WindowUrl&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// The margin a window keeps from the edges of its monitor.
struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const OverflowMargin&) const = default;
};

// Either a plain switch or a margin kept from the monitor's edges.
using PreventOverflow = std::variant<bool, OverflowMargin>;

// A point in logical (device-independent) units.
struct LogicalPosition {
  double x = 0;
  double y = 0;

  bool operator==(const LogicalPosition&) const = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  bool operator==(const Color&) const = default;
};

// Effects that a platform may draw behind a window; the names are the platform's own.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;

  bool operator==(const WindowEffects&) const = default;
};

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<PreventOverflow> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title{kGenericWindowTitle};
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<LogicalPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;  // the label of the parent window
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::filesystem::path> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;

  bool operator==(const WindowSettings&) const = default;
};

// Every key form the configuration format accepts, in the order of the record's fields, each
// setting's main key followed by its other forms.
std::span<const std::string_view> accepted_window_setting_keys();

// Reads one window's settings from a JSON object. Missing settings keep their defaults; the
// error names the offending key or setting.
std::expected<WindowSettings, std::string> read_window_settings(const nlohmann::json& object);

// The same from JSON text; a key written twice in one object is refused rather than letting
// one of the two values win unseen.
std::expected<WindowSettings, std::string> parse_window_settings(std::string_view jsonText);

}  // namespace kestrune
