#pragma once
// The menu bar as data. The platform layer turns it into native menus; the shell builds the
// default one when the application sets none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wickmere {

enum class MenuAction {
  None,
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
};

// Modifiers by their macOS names; the platform layer maps them to its own keys.
struct Shortcut {
  char key = 0;  // a lower-case letter
  bool command = false;
  bool control = false;
  bool option = false;
  bool shift = false;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct MenuItem {
  bool separator = false;
  std::string text;  // "&" marks the mnemonic letter, "&&" is a literal "&"
  std::optional<Shortcut> shortcut;
  MenuAction action = MenuAction::None;
};

enum class SubmenuRole { Plain, Application, Window, Help };

struct Submenu {
  std::string title;
  SubmenuRole role = SubmenuRole::Plain;
  std::vector<MenuItem> items;
};

struct MenuBarModel {
  std::vector<Submenu> submenus;
};

// The default menu bar; appName follows "About ", "Hide " and "Quit " (nothing when empty).
MenuBarModel default_menu_bar(std::string_view appName);

// The item text with its "&" marks rewritten for a toolkit whose mnemonic marker is `marker`
// ("_" on GTK): "&x" becomes marker + "x", "&&" becomes "&", and a literal marker is doubled.
std::string menu_text_with_mnemonic(std::string_view text, char marker);

}  // namespace wickmere
