/*
 * Runs the three commands of the "dialog" group: `message` shows a native message box, and `open`
 * and `save` show a native file panel. Each command reads the page's arguments, hands a request to
 * the shell, and returns `answered_later()` at once. The page gets its answer through a deferred
 * answer, which the shell's callback resolves once the user closes the box or panel. `save` also
 * adds the chosen file to the shell's granted paths, so the file group accepts later writes to it.
 * `DialogState` is empty, so calls share no state.
 */
#include "groups/dialog/dialog_group.hpp"

#include <string>
#include <system_error>

#include "groups/dialog/message_buttons.hpp"
#include "groups/dialog/panel_options.hpp"
#include "shell/command_args.hpp"
#include "text/utf8.hpp"

namespace kestrune {

namespace embedded {
extern const std::string_view kDialogInitScript;
}

namespace {

using namespace wickmere;
namespace stdfs = std::filesystem;

// The dialogs keep nothing between calls: each waits for its own answer.
struct DialogState {};

// Only these three exact lowercase names are accepted; any other spelling gives none, which the
// caller reports against `kind`.
std::optional<MessageKind> message_kind(std::string_view name) {
  if (name == "info") return MessageKind::Info;
  if (name == "warning") return MessageKind::Warning;
  if (name == "error") return MessageKind::Error;
  return std::nullopt;
}

// Only `message` is read as required; the title, kind, OK label and button set fall back to
// defaults when absent.
CommandResult message(DialogState&, CommandCall& call) {
  Args a(call);
  auto text = a.text("message");
  auto title = a.text_or("title", std::nullopt);
  auto kindName = a.text_or("kind", std::nullopt);
  auto okLabel = a.text_or("okButtonLabel", std::nullopt);
  const Json buttons = a.json_or_null("buttons");
  if (!a) return a.error();
  // An absent kind means Info, while a kind that is present but unknown leaves `kind` empty and is
  // refused on the next line.
  auto kind = kindName ? message_kind(*kindName) : MessageKind::Info;
  if (!kind) return std::unexpected(a.invalid("kind", "expected one of \"info\", \"warning\", \"error\""));
  // For example, "YesNo" shows "No" and "Yes", and `okLabel` has no effect because that set has no
  // OK button.
  auto set = dialog::button_set(buttons, okLabel);
  if (!set) return std::unexpected(a.invalid("buttons", dialog::kButtonSetsExpected));

  MessageBoxRequest request;
  // With no title given, the box takes the package's display name.
  request.title = title.value_or(call.shell().package_details().displayName);
  request.text = std::move(*text);
  request.kind = *kind;
  request.buttons = set->labels;
  DeferredAnswer later = call.defer();
  // The button set moves into the callback so that the index the user picks becomes the page's
  // answer text. For OkCancel, index 1 gives "Ok", and a box closed without a button gives
  // "Cancel".
  call.shell().show_message(
      call.windowLabel, std::move(request),
      [later, set = std::move(*set)](MessageBoxAnswer chosen) { later.resolve(Json(set.answer(chosen))); });
  return answered_later();
}

// Shared by `open` and `save`: an absent `options` gives a default panel of the mode, and a
// malformed one is reported against `options` with panel_request's "expected …" text.
std::expected<FilePanelRequest, std::string> read_panel(CommandCall& call, FilePanelMode mode) {
  Args a(call);
  const Json options = a.json_or_null("options");
  if (!a) return a.error();
  std::error_code ignored;
  // If the working folder cannot be read, `current_path` returns an empty path, and a relative
  // defaultPath is then looked up from that empty path.
  const stdfs::path workingFolder = stdfs::current_path(ignored);
  auto request = dialog::panel_request(options, mode, workingFolder, [](const stdfs::path& path) {
    std::error_code ignored;
    // Any error while checking the path counts as "not a folder", so the panel falls back to
    // proposing a name.
    return stdfs::is_directory(path, ignored);
  });
  if (!request) return std::unexpected(a.invalid("options", request.error()));
  return request;
}

// The page receives paths as JSON text, which has to be UTF-8; a file name in another encoding
// is refused rather than sent mangled.
std::optional<Json> path_text(const stdfs::path& path) {
  std::string text = path.string();
  if (!is_utf8(text)) return std::nullopt;
  return Json(std::move(text));
}

constexpr std::string_view kNotUtf8 = "the chosen path is not valid UTF-8";

CommandResult save(DialogState&, CommandCall& call) {
  auto request = read_panel(call, FilePanelMode::Save);
  if (!request) return std::unexpected(request.error());
  GroupServices& shell = call.shell();
  DeferredAnswer later = call.defer();
  // The callback keeps the shell by reference, because it must record the grant only after the
  // user has chosen.
  shell.show_file_panel(call.windowLabel, std::move(*request), [later, &shell](FilePanelAnswer chosen) {
    // A panel closed without a choice resolves to null rather than rejecting.
    if (chosen.empty()) {
      later.resolve(Json(nullptr));
      return;
    }
    const stdfs::path& path = chosen.front();
    auto text = path_text(path);
    // A name that is not UTF-8 is rejected before any grant, so nothing is granted for a path the
    // page never received.
    if (!text) {
      later.reject(std::string(kNotUtf8));
      return;
    }
    // The file the user named may be written for the rest of the run: as named, and as the
    // file system resolves it (links followed), which is the form the file group checks once
    // the file exists. A file that does not exist yet is resolved through its folder.
    shell.granted_paths().add_file(path);
    std::error_code failed;
    // `weakly_canonical` resolves as much of the path as exists. If it fails, only the form as
    // named is granted.
    const stdfs::path resolved = stdfs::weakly_canonical(path, failed);
    if (!failed) shell.granted_paths().add_file(resolved);
    later.resolve(std::move(*text));
  });
  return answered_later();
}

CommandResult open(DialogState&, CommandCall& call) {
  auto request = read_panel(call, FilePanelMode::Open);
  if (!request) return std::unexpected(request.error());
  // Read before the request is moved into the shell, because the callback needs it to choose the
  // shape of the answer.
  const bool multiple = request->multiple;
  DeferredAnswer later = call.defer();
  call.shell().show_file_panel(call.windowLabel, std::move(*request),
                               [later, multiple](FilePanelAnswer chosen) {
                                 if (chosen.empty()) {
                                   later.resolve(Json(nullptr));
                                   return;
                                 }
                                 Json paths = Json::array();
                                 for (const stdfs::path& path : chosen) {
                                   auto text = path_text(path);
                                   // A single path that is not UTF-8 rejects the whole answer,
                                   // even when the other chosen paths were valid.
                                   if (!text) {
                                     later.reject(std::string(kNotUtf8));
                                     return;
                                   }
                                   paths.push_back(std::move(*text));
                                 }
                                 // Single selection answers one string; multiple selection always
                                 // answers an array, even when only one path is chosen.
                                 later.resolve(multiple ? std::move(paths) : std::move(paths.front()));
                               });
  return answered_later();
}

}  // namespace

// The init script runs only in the main frame.
CommandGroup dialog_group() {
  return make_group<DialogState>("dialog", {{"message", message}, {"open", open}, {"save", save}})
      .init_script(embedded::kDialogInitScript, /*mainFrameOnly=*/true)
      .build();
}

}  // namespace kestrune
