#pragma once
// What a test program watches of the platform: the windows' web views and the dialogs on
// screen. The shipped program never sets a watcher, so none of this is ever told anything
// there; a test program sets one before the run (tests/shell/gtk/).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace wickmere::gtk {

struct DialogOnScreen {
  enum class Kind { Message, Save, Open };
  std::uint64_t id = 0;
  Kind kind = Kind::Message;
  GtkDialog* messageBox = nullptr;  // message boxes; their buttons answer 0, 1, … left to right
  std::size_t buttons = 0;
  GtkFileChooserNative* panel = nullptr;  // file panels
  // File panels: closes the panel answering with these paths, as the person choosing them would.
  std::function<void(std::vector<std::filesystem::path>)> choose;
};

class PlatformWatcher {
 public:
  virtual ~PlatformWatcher() = default;
  virtual void window_opened(std::string_view label, WebKitWebView* view) = 0;
  virtual void window_closed(std::string_view label) = 0;
  virtual void dialog_shown(const DialogOnScreen& dialog) = 0;
  virtual void dialog_gone(std::uint64_t id) = 0;
};

// Main thread, before the run.
void set_platform_watcher(PlatformWatcher* watcher);
// The watcher, or null (always in the shipped program).
PlatformWatcher* platform_watcher();

}  // namespace wickmere::gtk
