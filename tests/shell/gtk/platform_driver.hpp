#pragma once
// For test programs only (the end-to-end host): the windows' web views, what the dialogs on
// screen show, and a way to answer the oldest one as a person would: a button, Escape, closing
// the window, or a chosen path. It watches the platform through `PlatformWatcher`, which the
// shipped program never sets; this library is linked only into test programs.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace wickmere::gtk::testing {

struct ShownDialog {
  std::string kind;  // "message", "save" or "open"
  std::string title;
  std::string heading;               // message boxes: the bold first line
  std::string text;                  // message boxes: the message
  std::vector<std::string> buttons;  // message boxes: labels left to right, mnemonics removed
  std::string folder;                // file panels: the folder it shows ("" when unknown)
  std::string proposedName;          // save panels: the name in the name field
  std::vector<std::string> filters;  // file panels: the filters' names
};

struct DialogReply {
  enum class Kind {
    Button,  // message boxes: the button labelled `button`
    Escape,  // the Escape key's way of closing
    Closed,  // the window's close button
    Choose,  // file panels: accept `paths` (a save panel takes the first and does not ask again)
    Cancel,  // file panels: the Cancel button
  };
  Kind kind = Kind::Closed;
  std::string button;
  std::vector<std::filesystem::path> paths;
};

// Main thread, before the run: starts watching the platform.
void install_platform_driver();

// Main thread. The web view of an open window of the running application; null when there is
// none.
WebKitWebView* find_web_view(std::string_view windowLabel);

// Main thread. The dialogs on screen, oldest first.
std::vector<ShownDialog> shown_dialogs();
// Main thread. Answers the oldest dialog on screen; false when there is none or the reply does
// not fit it (a button it lacks, a path for a message box).
bool answer_dialog(const DialogReply& reply);

}  // namespace wickmere::gtk::testing
