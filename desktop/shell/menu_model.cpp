/*
 * Builds the default menu bar as plain data, and rewrites item texts for a toolkit's mnemonic
 * marker. default_menu_bar appends six submenus in a fixed order (application, File, Edit, View,
 * Window, Help), built from small helpers for items, separators and command-key shortcuts.
 * menu_text_with_mnemonic makes one left-to-right pass over the text, keeping no state but its
 * index.
 */
#include "shell/menu_model.hpp"

namespace wickmere {

namespace {
MenuItem item(std::string text, MenuAction action, std::optional<Shortcut> shortcut = std::nullopt) {
  return MenuItem{false, std::move(text), shortcut, action};
}
MenuItem separator() { return MenuItem{true, {}, std::nullopt, MenuAction::None}; }
Shortcut command(char key) { return Shortcut{.key = key, .command = true}; }

// Plain concatenation: with an empty appName the item reads "Quit " with its trailing space.
std::string with_name(std::string_view prefix, std::string_view appName) {
  std::string text(prefix);
  text += appName;
  return text;
}
}  // namespace

MenuBarModel default_menu_bar(std::string_view appName) {
  MenuBarModel bar;
  bar.submenus.push_back(Submenu{
      std::string(appName),
      SubmenuRole::Application,
      {
          item(with_name("About ", appName), MenuAction::About),
          separator(),
          item("Services", MenuAction::Services),
          separator(),
          item(with_name("Hide ", appName), MenuAction::Hide, command('h')),
          item("Hide Others", MenuAction::HideOthers, Shortcut{.key = 'h', .command = true, .option = true}),
          separator(),
          item(with_name("Quit ", appName), MenuAction::Quit, command('q')),
      }});
  bar.submenus.push_back(
      Submenu{"File", SubmenuRole::Plain, {item("C&lose Window", MenuAction::CloseWindow, command('w'))}});
  bar.submenus.push_back(
      Submenu{"Edit",
              SubmenuRole::Plain,
              {
                  item("Undo", MenuAction::Undo, command('z')),
                  item("Redo", MenuAction::Redo, Shortcut{.key = 'z', .command = true, .shift = true}),
                  separator(),
                  item("Cu&t", MenuAction::Cut, command('x')),
                  item("&Copy", MenuAction::Copy, command('c')),
                  item("&Paste", MenuAction::Paste, command('v')),
                  item("Select &All", MenuAction::SelectAll, command('a')),
              }});
  bar.submenus.push_back(Submenu{
      "View",
      SubmenuRole::Plain,
      {item("Toggle Full Screen", MenuAction::ToggleFullScreen, Shortcut{.key = 'f', .control = true})}});
  bar.submenus.push_back(Submenu{"Window",
                                 SubmenuRole::Window,
                                 {
                                     item("&Minimize", MenuAction::Minimize, command('m')),
                                     item("Zoom", MenuAction::Zoom),
                                     separator(),
                                     item("C&lose Window", MenuAction::CloseWindow, command('w')),
                                 }});
  // Help carries its role but no items.
  bar.submenus.push_back(Submenu{"Help", SubmenuRole::Help, {}});
  return bar;
}

std::string menu_text_with_mnemonic(std::string_view text, char marker) {
  std::string out;
  // One extra byte is a rough guess; doubled markers can grow the text past it, which the string
  // handles.
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      // "&&" takes both characters and yields one "&": "Cu&&t" becomes "Cu&t".
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else if (i + 1 < text.size()) {
        out += marker;
      }
    } else if (c == marker) {
      out += marker;
      out += marker;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace wickmere
