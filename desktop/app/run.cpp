#include "app/run.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "groups/dialog/dialog_group.hpp"
#include "groups/fs/fs_group.hpp"
#include "groups/process/process_group.hpp"
#include "groups/store/store_group.hpp"
#include "groups/updater/updater_group.hpp"
#include "shell/call_script.hpp"
#include "shell/fatal_stop.hpp"
#include "shell/invocation_key.hpp"
#include "shell/platform_bridge.hpp"
#include "shell/shell.hpp"
#include "shell/shell_run.hpp"
#include "system/free_memory.hpp"
#include "system/system_name.hpp"

namespace kestrune {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr std::string_view kContextThreadName = "wickmere-context-creation-thread";

// What the context thread leaves for the main thread, read only after the thread has ended.
struct ContextSlot {
  ContextThreadBody body;
  std::optional<PageAssetTable> table;
  std::optional<AppContext> context;  // empty after a failed construction
};

void* context_thread(void* argument) {
  auto* slot = static_cast<ContextSlot*>(argument);
  wickmere::set_current_thread_name(kContextThreadName);
  std::expected<AppContext, std::string> built = std::unexpected(std::string("no context was built"));
  try {
    built = slot->body(std::move(*slot->table));
  } catch (const std::exception& error) {
    built = std::unexpected(std::string(error.what()));
  } catch (...) {
    built = std::unexpected(std::string("unknown exception"));
  }
  if (built) {
    slot->context = std::move(*built);
  } else {
    wickmere::write_fatal_report(built.error());
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext build_context_on_its_thread(ContextThreadBody body, PageAssetTable table) {
  ContextSlot slot{std::move(body), std::move(table), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, &context_thread, &slot);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    wickmere::fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(failed));
  }
  pthread_join(thread, nullptr);
  if (!slot.context) {
    const std::string line =
        "the generated " + std::string(wickmere::kShellName) + " `Context` panicked during creation\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    std::_Exit(wickmere::kFatalExitStatus);
  }
  return std::move(*slot.context);
}

}  // namespace

void prepare_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Before any worker starts: the pool of freed memory is the process's, not one shell's.
  kestrune::system::keep_freed_memory_for_reuse();
  wickmere::set_report_thread_name("main");
  wickmere::install_terminate_handler();
}

void run() { run_with_context_body(&context_thread_body<PageAssetTable>); }

void run_with_context_body(ContextThreadBody body, BuilderHook addGroups) {
  // A fresh invocation key, written into the call script.
  std::string key = wickmere::new_invocation_key();
  std::string callScript =
      wickmere::render_call_script({wickmere::call_script_template(), wickmere::message_encoder_source(),
                                    system::kSystemName, kChannelFetchCommand, key});
  // The shell builder with its defaults and the command groups, in this order.
  wickmere::ShellBuilder builder(std::move(key), std::move(callScript));
  builder.add_group(store_group());
  builder.add_group(dialog_group());
  builder.add_group(fs_group());
  builder.add_group(updater_group());
  builder.add_group(process_group());
  if (addGroups) addGroups(builder);
  // The asset table, handed to the context thread.
  AppContext context = build_context_on_its_thread(std::move(body), make_page_asset_table());
  // The shell, with its built-in groups, the groups' set-up and the default menu bar.
  auto shell = std::move(builder).build(std::move(context));
  if (!shell) {
    wickmere::fatal_stop("error while running " + std::string(wickmere::kShellName) +
                         " application: " + shell.error());
  }
  // This build's platform, then the event loop, which never gives the main thread back.
  auto platform = wickmere::make_platform(**shell);
  wickmere::run_shell(std::move(*shell), std::move(platform));
}

}  // namespace kestrune
