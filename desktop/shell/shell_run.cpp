#include "shell/shell_run.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/fatal_stop.hpp"
#include "system/quit_signals.hpp"

namespace wickmere {

void run_shell(std::unique_ptr<Shell> shell, std::unique_ptr<PlatformBridge> platform) {
  // Both live until the process ends; the way out below never returns here.
  Shell& app = *shell.release();
  PlatformBridge& bridge = *platform.release();
  app.attach_platform(&bridge);

  if (auto started = bridge.start(app.context().defaultWindowIcon); !started) {
    fatal_stop("Failed to setup app: " + started.error());
  }
  if (int fd = kestrune::system::install_quit_signals(); fd >= 0) bridge.watch_quit_signals(fd);
  bridge.serve_scheme();
  const std::vector<InitScript> scripts = app.init_scripts();
  for (const kestrune::WindowSettings& settings : app.configuration().appSettings.windowList) {
    if (!settings.create) continue;
    if (auto opened = bridge.open_window(settings, scripts); !opened) {
      fatal_stop("Failed to setup app: " + opened.error());
    }
  }
  if (auto ready = app.finish_setup(); !ready) fatal_stop("Failed to setup app: " + ready.error());

  // Ctrl+Q, the last window's closing and a quit signal all end the loop, and the end below is
  // the same for each. A signal that comes during it only asks again: the stores are written,
  // and the shell's quit deadline bounds how long that may take.
  bridge.run_event_loop();

  bridge.close_dialogs();
  app.exit_hooks();
  bridge.close_windows();
  if (app.relaunch_requested()) {
    if (auto started = app.relaunch_program(); !started) {
      std::fprintf(stderr, "Wickmere: the relaunch failed: %s\n", started.error().c_str());
    }
  }
  std::fflush(nullptr);
  // A command still stuck in the run time may use what exit handlers and destructors free.
  if (app.tasks_left_behind()) std::_Exit(app.exit_code());
  std::exit(app.exit_code());
}

}  // namespace wickmere
