#pragma once
// What a command group may ask of the shell, and nothing more: events to every window and the
// pages' listeners of them, timers on the run time, tasks, dialogs, the permission list's
// scopes, the end of the event loop.
// The calling window's own resources and channels come bound to the call (`CommandCall`).
// Every member may be called from any thread unless it says otherwise.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_configuration.hpp"
#include "context/command_authority.hpp"
#include "context/package_details.hpp"
#include "shell/event_registry.hpp"
#include "shell/granted_paths.hpp"

namespace wickmere {

using Json = nlohmann::json;

// The application events a group's event hook is offered, on the main thread.
enum class AppEventKind {
  Ready,         // the windows exist and the set-up hooks have run
  FilesDropped,  // files or folders were dropped on a window (`windowLabel`, `paths`)
  Exit,          // the event loop has ended; the process is about to end or relaunch
};

struct AppEvent {
  AppEventKind kind = AppEventKind::Ready;
  std::string windowLabel;
  std::vector<std::filesystem::path> paths;
};

// --- Dialogs: shown by the platform over a window; the answer arrives through a callback. ---

enum class MessageKind { Info, Warning, Error };

struct MessageBoxRequest {
  std::string title;  // the window's heading
  std::string text;
  MessageKind kind = MessageKind::Info;
  std::vector<std::string> buttons;  // labels, left to right; at least one
};

// The index of the chosen button, or none when the box was closed any other way (Escape, the
// window's close button, the application quitting).
using MessageBoxAnswer = std::optional<std::size_t>;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

enum class FilePanelMode { Save, Open };

struct FilePanelRequest {
  FilePanelMode mode = FilePanelMode::Open;
  std::string title;
  std::optional<std::filesystem::path> folder;  // where the panel opens
  std::string proposedName;                     // save panels: the proposed file name
  std::vector<FileFilter> filters;
  bool multiple = false;     // open panels: more than one file
  bool directories = false;  // open panels: folders instead of files
  bool canCreateDirectories = true;
};

// The chosen paths; empty when the panel was cancelled or closed.
using FilePanelAnswer = std::vector<std::filesystem::path>;

// --- Timers on the run time. A fired or cancelled timer is forgotten. ---

using TimerId = std::uint64_t;

class Timers {
 public:
  virtual ~Timers() = default;
  // Runs `task` on the run time once `delay` has passed, unless cancelled first.
  virtual TimerId start(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // True when the timer had not fired yet and now never will.
  virtual bool cancel(TimerId id) = 0;
};

// The exit code of a relaunch request.
inline constexpr int kRelaunchExitCode = 2147483647;

class GroupServices {
 public:
  virtual ~GroupServices() = default;

  virtual const kestrune::PackageDetails& package_details() const = 0;
  virtual const kestrune::AppConfiguration& configuration() const = 0;

  // Sends the event to every listener in every window.
  virtual void emit(std::string_view event, Json payload) = 0;
  // The same with the payload given as JSON text, which the page receives as it stands (its
  // members in the text's order).
  virtual void emit_text(std::string_view event, std::string payload) = 0;
  // Whether any window listens to the event now: a payload nobody would read need not be made.
  virtual bool has_listeners(std::string_view event) const = 0;
  // A page in the window listens to the event: each emit calls its callback `handler`, until
  // the page unlistens or goes away.
  virtual EventId listen(std::string event, std::string windowLabel, CallbackId handler) = 0;
  virtual void unlisten(std::string_view event, EventId id) = 0;

  virtual Timers& timers() = 0;
  // Runs work on the run time (not a command: nothing is answered).
  virtual void spawn(std::function<void()> task) = 0;

  // Shows a dialog over the window; `done` runs once, on the main thread. A window that is gone
  // answers at once as closed; quitting closes every open dialog the same way.
  virtual void show_message(std::string_view windowLabel, MessageBoxRequest request,
                            std::function<void(MessageBoxAnswer)> done) = 0;
  virtual void show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                               std::function<void(FilePanelAnswer)> done) = 0;

  // The paths the user handed over during this run (chosen in a save panel, dropped on a
  // window), which the file group lets its commands reach on top of its own scope.
  virtual GrantedPaths& granted_paths() = 0;

  // Reads the permission list (its scope values) under the authority's lock.
  virtual void read_authority(const std::function<void(const kestrune::CommandAuthority&)>& read) const = 0;

  // Ends the event loop the normal way (the exit hooks run), then the process ends with the
  // code. A relaunch asks the loop to end with `kRelaunchExitCode`; after the exit hooks,
  // `program` names what to start (with this process's own arguments, status 0 afterwards), so
  // it sees the application folder as the hooks left it; an empty path starts nothing.
  virtual void request_exit(int code) = 0;
  virtual void request_relaunch(std::function<std::filesystem::path()> program) = 0;
  // The running program, as it was when the process began (an update may move it later).
  virtual const std::filesystem::path& executable_path() const = 0;
};

}  // namespace wickmere
