/*
 * Checks that `default_menu_bar` builds a fixed six-submenu bar around the application name, and
 * that `menu_text_with_mnemonic` rewrites `&` marks into a given mnemonic character. Items are
 * flattened into text so the whole bar compares as one value.
 */
#include "shell/menu_model.hpp"

#include <gtest/gtest.h>

namespace wickmere {
namespace {

// Separators become "-". Shortcut modifiers always print in the order Ctl, Opt, Shift, Cmd, so a
// shortcut with option and command on "h" gives "Hide Others [Opt-Cmd-h]".
std::string describe(const MenuItem& item) {
  if (item.separator) return "-";
  std::string text = item.text;
  if (item.shortcut) {
    text += " [";
    if (item.shortcut->control) text += "Ctl-";
    if (item.shortcut->option) text += "Opt-";
    if (item.shortcut->shift) text += "Shift-";
    if (item.shortcut->command) text += "Cmd-";
    text += item.shortcut->key;
    text += "]";
  }
  return text;
}

TEST(DefaultMenuBar, IsExactlyTheStandardBar) {
  MenuBarModel bar = default_menu_bar("Kestrune");
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  for (const Submenu& submenu : bar.submenus) {
    std::vector<std::string> items;
    for (const MenuItem& item : submenu.items) items.push_back(describe(item));
    seen.emplace_back(submenu.title, items);
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"Kestrune",
       {"About Kestrune", "-", "Services", "-", "Hide Kestrune [Cmd-h]", "Hide Others [Opt-Cmd-h]", "-",
        "Quit Kestrune [Cmd-q]"}},
      {"File", {"C&lose Window [Cmd-w]"}},
      {"Edit",
       {"Undo [Cmd-z]", "Redo [Shift-Cmd-z]", "-", "Cu&t [Cmd-x]", "&Copy [Cmd-c]", "&Paste [Cmd-v]",
        "Select &All [Cmd-a]"}},
      {"View", {"Toggle Full Screen [Ctl-f]"}},
      {"Window", {"&Minimize [Cmd-m]", "Zoom", "-", "C&lose Window [Cmd-w]"}},
      {"Help", {}},
  };
  EXPECT_EQ(seen, expected);
  // The Window and Help submenus sit at positions 4 and 5 and carry roles beyond their titles.
  EXPECT_EQ(bar.submenus[4].role, SubmenuRole::Window);
  EXPECT_EQ(bar.submenus[5].role, SubmenuRole::Help);
  // An empty name is still appended as given, which leaves "About " with its trailing space.
  EXPECT_EQ(default_menu_bar("").submenus[0].items[0].text, "About ");
}

TEST(DefaultMenuBar, RewritesMnemonicMarks) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // "&&" becomes a literal "&", an existing "_" is doubled so it is not read as a mark, a trailing
  // "&" with nothing to mark is dropped, and empty stays empty.
  for (const Case& c : {Case{"C&lose Window", "C_lose Window"}, Case{"Select &All", "Select _All"},
                        Case{"Salt && Pepper", "Salt & Pepper"}, Case{"snake_case", "snake__case"},
                        Case{"trailing&", "trailing"}, Case{"", ""}}) {
    EXPECT_EQ(menu_text_with_mnemonic(c.text, '_'), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace wickmere
