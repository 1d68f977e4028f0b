#pragma once
// The application's native start-up.
#include <expected>
#include <functional>
#include <string>

#include "context/app_context.hpp"
#include "assets/page_asset_table.hpp"

namespace wickmere {
class ShellBuilder;
}

namespace kestrune {

// The standard start of the process on the main thread: closed standard streams reopened on
// /dev/null, SIGPIPE ignored, the thread named "main" for reports.
void prepare_process();

// Runs on the context thread: builds the context from the asset table it is given.
using ContextThreadBody = std::function<std::expected<AppContext, std::string>(PageAssetTable)>;

// The whole start-up; hands the main thread to the event loop and never returns.
[[noreturn]] void run();

// Called after the command groups are registered, before the shell is built.
using BuilderHook = std::function<void(wickmere::ShellBuilder&)>;

// The same start-up with another body for the context thread and more groups. The program
// itself always uses `run`; a test build uses this to see a context construction fail or to
// add groups that probe the shell.
[[noreturn]] void run_with_context_body(ContextThreadBody body, BuilderHook addGroups = {});

}  // namespace kestrune
