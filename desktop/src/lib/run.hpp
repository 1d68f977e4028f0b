#pragma once
// The application's native start-up.
#include <expected>
#include <functional>
#include <string>

#include "context/app_context.hpp"
#include "src/lib/page_asset_table.hpp"

namespace kestrune {

// The standard start of the process on the main thread: closed standard streams reopened on
// /dev/null, SIGPIPE ignored, the thread named "main" for reports.
void prepare_process();

// Runs on the context thread: builds the context from the asset table it is given.
using ContextThreadBody = std::function<std::expected<AppContext, std::string>(PageAssetTable)>;

// The whole start-up; hands the main thread to the event loop and never returns.
[[noreturn]] void run();

// The same start-up with another body for the context thread. The program itself always uses
// `run`; a test build uses this to see a context construction fail.
[[noreturn]] void run_with_context_body(ContextThreadBody body);

}  // namespace kestrune
