// A test-only build of the application: the same start-up and libraries as `kestrune`, plus a
// driver that reads scripts from standard input, runs each in the main window's page and
// writes the result to standard output. The shipped program has none of this.
//
//   kestrune_e2e_host                       the application as shipped, with the driver
//   kestrune_e2e_host --fail-context        the context construction fails on its thread
//   kestrune_e2e_host --block-scheme-calls  the page's calls on the private scheme are blocked,
//                                           so the call script falls back to script messages
//   kestrune_e2e_host --quit-probe          the updater group is replaced by a probe: "check"
//                                           shows a message box and answers with the button,
//                                           "download" writes "WAITING download" on standard
//                                           error and waits until it is cancelled; the probe
//                                           prints "CANCELLED <command>" and, from its exit hook,
//                                           "EXIT-HOOKS"; "install" makes the FIFO
//                                           $HOME/stuck.fifo and blocks a worker in open() of
//                                           it, which no one else opens, for good
//   kestrune_e2e_host --updater-seams <file>
//                                           the updater group reads its endpoint and public key
//                                           from the JSON file ({"endpoint", "pubkey", "caFile"})
//                                           and its HTTP client also trusts the test's authority
//                                           in caFile, so it updates from a local test server
//
// Input lines: {"id": N, "script": "<async function body>"}; {"id": N, "finishTimes": true} for
// the times (microseconds, monotonic) at which the private scheme's requests were answered since
// the last such request (the bench reads call round trips from them); {"id": N, "aboutPanels":
// true} for the name and version every open About panel shows; {"id": N, "dialogs": true} for
// what the native dialogs on screen show; {"id": N, "answerDialog": {"button": "OK"} |
// {"escape": true} | {"closed": true} | {"cancel": true} | {"paths": ["/…"]}} answers the
// oldest of them as a person would (true when there was one to answer); {"id": N, "mainLoopStall":
// true} for the longest time, in milliseconds, that the main loop left a 2 ms timer waiting past
// its due time since the last such request (the first one starts the timer and answers 0; the
// bench reads the main loop's stalls from it).
// Output lines: "STARTED <pid> <json array of the arguments>" first, "LOADED <address>" when the
// page has loaded, "RESULT <id> <json>" per request, where json is {"value": …} or
// {"rejected": …}.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "groups/updater/http/curl_http_client.hpp"
#include "groups/updater/updater_group.hpp"
#include "app/run.hpp"
#include "platform_driver.hpp"
#include "shell/shell.hpp"

namespace {

struct Driver {
  WebKitWebView* view = nullptr;
  bool loaded = false;
  bool blockSchemeCalls = false;
  bool filterInstalled = false;
  std::deque<nlohmann::json> pending;
  std::string input;
};

Driver g_driver;
std::vector<long long> g_finishTimes;

// The main loop's stall probe: a timer due every 2 ms at the default priority notes how late
// the loop let it fire. Whatever the main loop does in one go (a call's body, an answer,
// WebKit's own work) shows as a late firing.
constexpr gint64 kProbePeriodUs = 2000;
gint64 g_probeLast = 0;
gint64 g_longestStallUs = 0;

gboolean on_probe(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (g_probeLast != 0) g_longestStallUs = std::max(g_longestStallUs, now - g_probeLast - kProbePeriodUs);
  g_probeLast = now;
  return G_SOURCE_CONTINUE;
}

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto id = static_cast<long>(reinterpret_cast<intptr_t>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string text;
  if (value == nullptr) {
    text = nlohmann::json{{"driverError", error != nullptr ? error->message : "unknown"}}.dump();
    g_clear_error(&error);
  } else {
    char* raw = jsc_value_to_string(value);
    text = raw != nullptr ? raw : "null";
    g_free(raw);
    g_object_unref(value);
  }
  print_line("RESULT " + std::to_string(id) + " " + text);
}

nlohmann::json shown_dialogs() {
  nlohmann::json shown = nlohmann::json::array();
  for (const auto& dialog : wickmere::gtk::testing::shown_dialogs()) {
    shown.push_back({{"kind", dialog.kind},
                     {"title", dialog.title},
                     {"heading", dialog.heading},
                     {"text", dialog.text},
                     {"buttons", dialog.buttons},
                     {"folder", dialog.folder},
                     {"proposedName", dialog.proposedName},
                     {"filters", dialog.filters}});
  }
  return shown;
}

bool answer_dialog(const nlohmann::json& answer) {
  using Reply = wickmere::gtk::testing::DialogReply;
  Reply reply;
  if (answer.contains("button")) {
    reply.kind = Reply::Kind::Button;
    reply.button = answer.value("button", std::string());
  } else if (answer.value("escape", false)) {
    reply.kind = Reply::Kind::Escape;
  } else if (answer.value("cancel", false)) {
    reply.kind = Reply::Kind::Cancel;
  } else if (answer.contains("paths")) {
    reply.kind = Reply::Kind::Choose;
    for (const auto& path : answer["paths"]) reply.paths.emplace_back(path.get<std::string>());
  } else {
    reply.kind = Reply::Kind::Closed;
  }
  return wickmere::gtk::testing::answer_dialog(reply);
}

void run_pending() {
  if (g_driver.view == nullptr || !g_driver.loaded) return;
  while (!g_driver.pending.empty()) {
    nlohmann::json request = std::move(g_driver.pending.front());
    g_driver.pending.pop_front();
    if (request.value("aboutPanels", false)) {
      nlohmann::json panels = nlohmann::json::array();
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (!GTK_IS_ABOUT_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        auto* about = GTK_ABOUT_DIALOG(item->data);
        auto text = [](const char* value) {
          return value != nullptr ? nlohmann::json(value) : nlohmann::json();
        };
        panels.push_back({{"name", text(gtk_about_dialog_get_program_name(about))},
                          {"version", text(gtk_about_dialog_get_version(about))},
                          {"authors", gtk_about_dialog_get_authors(about) != nullptr},
                          {"copyright", text(gtk_about_dialog_get_copyright(about))}});
      }
      g_list_free(toplevels);
      print_line("RESULT " + std::to_string(request.value("id", 0L)) + " " + panels.dump());
      continue;
    }
    if (request.value("dialogs", false)) {
      print_line("RESULT " + std::to_string(request.value("id", 0L)) + " " + shown_dialogs().dump());
      continue;
    }
    if (request.contains("answerDialog")) {
      const bool answered = answer_dialog(request["answerDialog"]);
      print_line("RESULT " + std::to_string(request.value("id", 0L)) + " " + nlohmann::json(answered).dump());
      continue;
    }
    if (request.value("mainLoopStall", false)) {
      static const guint probe = g_timeout_add(kProbePeriodUs / 1000, on_probe, nullptr);
      (void)probe;
      print_line("RESULT " + std::to_string(request.value("id", 0L)) + " " +
                 nlohmann::json(static_cast<double>(g_longestStallUs) / 1000.0).dump());
      g_longestStallUs = 0;
      continue;
    }
    if (request.value("finishTimes", false)) {
      print_line("RESULT " + std::to_string(request.value("id", 0L)) + " " +
                 nlohmann::json(g_finishTimes).dump());
      g_finishTimes.clear();
      continue;
    }
    std::string body = "try { return JSON.stringify({value: await (async () => {" +
                       request.value("script", std::string()) +
                       "\n})()}); } catch (e) { return JSON.stringify({rejected: (typeof e === 'string' || "
                       "typeof e === 'number' "
                       "|| e === null) ? e : String(e)}); }";
    auto id = request.value("id", 0L);
    webkit_web_view_call_async_javascript_function(g_driver.view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_script_done,
                                                   reinterpret_cast<gpointer>(static_cast<intptr_t>(id)));
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
  char buffer[4096];
  gsize got = 0;
  if ((condition & G_IO_IN) != 0 &&
      g_io_channel_read_chars(channel, buffer, sizeof(buffer), &got, nullptr) == G_IO_STATUS_NORMAL) {
    g_driver.input.append(buffer, got);
    for (auto end = g_driver.input.find('\n'); end != std::string::npos; end = g_driver.input.find('\n')) {
      std::string line = g_driver.input.substr(0, end);
      g_driver.input.erase(0, end + 1);
      auto request = nlohmann::json::parse(line, nullptr, false);
      if (request.is_object()) g_driver.pending.push_back(std::move(request));
    }
    run_pending();
    return G_SOURCE_CONTINUE;
  }
  return G_SOURCE_REMOVE;
}

void on_filter_saved(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  if (filter == nullptr) {
    print_line(std::string("DRIVER-ERROR ") + (error != nullptr ? error->message : "filter"));
    g_clear_error(&error);
    return;
  }
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(g_driver.view), filter);
  webkit_user_content_filter_unref(filter);
  g_driver.filterInstalled = true;
  g_driver.loaded = false;
  webkit_web_view_reload(g_driver.view);
}

void install_call_blocker() {
  static const char kRules[] = R"([{"trigger":{"url-filter":"__wickmere_ipc__"},"action":{"type":"block"}}])";
  gchar* folder = g_dir_make_tmp("kestrune-e2e-filters-XXXXXX", nullptr);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
  g_free(folder);
  GBytes* rules = g_bytes_new_static(kRules, std::strlen(kRules));
  webkit_user_content_filter_store_save(store, "block-calls", rules, nullptr, on_filter_saved, nullptr);
  g_bytes_unref(rules);
  g_object_unref(store);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (g_driver.blockSchemeCalls && !g_driver.filterInstalled) {
    install_call_blocker();
    return;
  }
  g_driver.loaded = true;
  const char* uri = webkit_web_view_get_uri(view);
  print_line(std::string("LOADED ") + (uri != nullptr ? uri : ""));
  run_pending();
}

gboolean find_view(gpointer) {
  WebKitWebView* view = wickmere::gtk::testing::find_web_view("main");
  if (view == nullptr) return G_SOURCE_CONTINUE;
  g_driver.view = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr) {
    on_load_changed(view, WEBKIT_LOAD_FINISHED, nullptr);
  }
  return G_SOURCE_REMOVE;
}

struct ProbeState {
  std::vector<wickmere::DeferredAnswer> transfers;  // what a transfer would keep while it runs
};

wickmere::CommandGroup quit_probe_group() {
  using wickmere::CommandCall;
  using wickmere::CommandResult;
  return wickmere::make_group<ProbeState>(
             "updater", {{"check",
                          [](ProbeState&, CommandCall& call) -> CommandResult {
                            auto later = call.defer();
                            later.on_cancel([] { print_line("CANCELLED check"); });
                            call.shell().show_message(
                                call.windowLabel, {"Kestrune", "probe", wickmere::MessageKind::Info, {"OK"}},
                                [later](wickmere::MessageBoxAnswer chosen) {
                                  later.resolve(chosen ? nlohmann::json(*chosen) : nlohmann::json());
                                });
                            return wickmere::answered_later();
                          }},
                         {"download",
                          [](ProbeState& state, CommandCall& call) -> CommandResult {
                            auto later = call.defer();
                            // Stands for a transfer: it ends only when cancelled.
                            later.on_cancel([] { print_line("CANCELLED download"); });
                            state.transfers.push_back(later);
                            // On standard error, which no wait for a driver's result skips.
                            std::fputs("WAITING download\n", stderr);
                            return wickmere::answered_later();
                          }},
                         {"install",
                          [](ProbeState&, CommandCall&) -> CommandResult {
                            const std::string fifo = std::string(std::getenv("HOME")) + "/stuck.fifo";
                            ::mkfifo(fifo.c_str(), 0600);
                            // Nothing ever opens the other end: the worker waits in the kernel.
                            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
                            if (fd >= 0) ::close(fd);
                            return nlohmann::json(nullptr);
                          }}})
      .on_event([](ProbeState&, wickmere::GroupServices&, const wickmere::AppEvent& event) {
        if (event.kind == wickmere::AppEventKind::Exit) print_line("EXIT-HOOKS");
      })
      .build();
}

// The shipped updater group, pointed at the test's server with the test's key and authority.
wickmere::CommandGroup updater_group_from(const std::string& seamsFile) {
  std::ifstream file(seamsFile);
  const auto given = nlohmann::json::parse(file, nullptr, false);
  kestrune::updater::UpdaterSeams seams;
  seams.client = kestrune::updater::make_curl_http_client(
      given.contains("caFile") ? std::optional<std::string>(given.value("caFile", std::string()))
                               : std::nullopt);
  seams.privileged = kestrune::updater::make_system_replacement();
  seams.settings = nlohmann::json{{"endpoints", {given.value("endpoint", std::string())}},
                                  {"pubkey", given.value("pubkey", std::string())}};
  return kestrune::updater::make_updater_group(std::move(seams));
}

}  // namespace

// Every answer on the private scheme passes here on its way to WebKit's own function; the host
// notes the time. Main thread only, like the function itself.
extern "C" void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                               WebKitURISchemeResponse* response) {
  using Finish = void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*);
  static auto real =
      reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response"));
  g_finishTimes.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
  if (g_finishTimes.size() > 100000) g_finishTimes.clear();
  real(request, response);
}

int main(int argc, char** argv) {
  kestrune::prepare_process();
  wickmere::gtk::testing::install_platform_driver();
  print_line("STARTED " + std::to_string(::getpid()) + " " +
             nlohmann::json(std::vector<std::string>(argv + 1, argv + argc)).dump());
  bool failContext = false;
  bool quitProbe = false;
  std::string updaterSeams;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--updater-seams") == 0 && i + 1 < argc) updaterSeams = argv[i + 1];
    if (std::strcmp(argv[i], "--fail-context") == 0) failContext = true;
    if (std::strcmp(argv[i], "--quit-probe") == 0) quitProbe = true;
    if (std::strcmp(argv[i], "--block-scheme-calls") == 0) g_driver.blockSchemeCalls = true;
  }
  if (failContext) {
    kestrune::run_with_context_body(
        [](kestrune::PageAssetTable) -> std::expected<kestrune::AppContext, std::string> {
          return std::unexpected(
              std::string("called `Result::unwrap()` on an `Err` value: a test-only failure"));
        });
  }
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_channel_set_encoding(input, nullptr, nullptr);
  g_io_channel_set_flags(input, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
  g_timeout_add(10, find_view, nullptr);
  if (quitProbe) {
    kestrune::run_with_context_body(
        &kestrune::context_thread_body<kestrune::PageAssetTable>,
        [](wickmere::ShellBuilder& builder) { builder.add_group(quit_probe_group()); });
  }
  if (!updaterSeams.empty()) {
    kestrune::run_with_context_body(&kestrune::context_thread_body<kestrune::PageAssetTable>,
                                    [updaterSeams](wickmere::ShellBuilder& builder) {
                                      builder.add_group(updater_group_from(updaterSeams));
                                    });
  }
  kestrune::run();
}
