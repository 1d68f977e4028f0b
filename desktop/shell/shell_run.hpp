#pragma once
// The life of the running application, the same on every platform: the platform takes the
// display, the quit signals are watched, the private scheme is served, the configured windows
// open, the set-up finishes, the event loop runs; then open dialogs are closed, the exit hooks
// run, the windows close, a relaunch starts when one was asked for, and the process ends with
// the shell's exit code.
#include <memory>

#include "shell/platform_bridge.hpp"
#include "shell/shell.hpp"

namespace wickmere {

// Takes over the main thread and never gives it back. A start that fails is a fatal stop
// ("Failed to setup app: …").
[[noreturn]] void run_shell(std::unique_ptr<Shell> shell, std::unique_ptr<PlatformBridge> platform);

}  // namespace wickmere
