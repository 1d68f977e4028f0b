#pragma once
// The platform layer on GTK 3 and WebKitGTK: windows, menu bars, web views, the private URL
// scheme, the script-message channel, the init scripts and the main loop.
#include <memory>
#include <string_view>

#include "shell/shell.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace wickmere::gtk {

// Takes over the main thread: opens the configured windows, runs the set-up, then the event
// loop. When the loop ends, runs the exit hooks and ends the process (or starts it again).
[[noreturn]] void run_event_loop(std::unique_ptr<Shell> shell);

// The web view of a window of the running application; null when there is none. Main thread;
// for tools that drive the running program from inside (the end-to-end host, the bench).
WebKitWebView* find_web_view(std::string_view windowLabel);

}  // namespace wickmere::gtk
