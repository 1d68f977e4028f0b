#pragma once
// STUB: the configuration work completes this record (all 61 settings, same names as the
// configuration keys) and its reading rules. Names present here must keep their meaning.
#include <optional>
#include <string>

namespace kestrune {

// The address a window opens: a path of the application's own page, an external http(s)
// address, or an address of another scheme.
struct WindowUrl {
  enum class Kind { AppPage, External, CustomScheme };
  Kind kind = Kind::AppPage;
  std::string value = "index.html";
};

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool resizable = true;
  std::string title;  // default: the shell's generic application title
  bool visible = true;
  bool decorations = true;
};

}  // namespace kestrune
