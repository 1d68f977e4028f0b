#pragma once
// One accepted call as a command handler sees it, and the ways it answers: at once, through the
// handler's result, or later, through a deferred answer that holds no worker while it waits.
#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/command_authority.hpp"
#include "shell/channel.hpp"
#include "shell/group_services.hpp"
#include "shell/resource_table.hpp"

namespace wickmere {

using Bytes = std::vector<std::uint8_t>;
using kestrune::CommandGrant;

// JSON whose object keys keep the order they were given in, for answers whose order is part of
// what they promise (a record's field order, a document passed on as received).
using OrderedJson = nlohmann::ordered_json;

// JSON text that a command made itself and vouches for, sent to the page as it stands.
struct JsonText {
  std::string text;
};

// What a call carries: a JSON value or raw bytes. What a command answers: the same, JSON in its
// own key order, or JSON text.
using Payload = std::variant<Json, Bytes>;
using Answer = std::variant<Json, Bytes, OrderedJson, JsonText>;

// The error text is what the page's promise is rejected with.
using CommandResult = std::expected<Answer, std::string>;

// Caller headers, names in lower case.
using HeaderMap = std::map<std::string, std::string, std::less<>>;

// An answer given after the handler returned. Copies share one answer; the first `resolve` or
// `reject` is the one the page gets, later ones do nothing. When the last copy goes unanswered,
// the page gets an error rather than a promise that never settles.
class DeferredAnswer {
 public:
  using Sink = std::function<void(CommandResult)>;
  struct State;
  // `sink` runs once, on the thread that settles (or drops the last copy).
  explicit DeferredAnswer(Sink sink);
  explicit DeferredAnswer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  // For the shell's list of waiting answers, which must not keep them alive.
  std::weak_ptr<State> weak() const { return m_state; }

  void resolve(Answer answer) const { settle(std::move(answer)); }
  void reject(std::string error) const { settle(std::unexpected(std::move(error))); }
  void settle(CommandResult result) const;
  bool settled() const;

  // Quitting (or the window going) cancels what is still waiting: `cancel` runs once, on the
  // thread that cancels, and should make the wait end soon. Set it before waiting.
  void on_cancel(std::function<void()> cancel) const;
  void cancel(std::string reason) const;
  bool cancelled() const;

 private:
  std::shared_ptr<State> m_state;
};

// The text of an answer that never came (its last copy dropped unanswered).
inline constexpr std::string_view kNeverAnswered = "the command ended without an answer";

struct CommandCall {
  std::string group;
  std::string command;
  Payload payload;
  // A command that reads its own JSON body (`Body::JsonText`) finds the body's text here, and
  // its arguments empty until it calls `decode_json_text`.
  std::optional<std::string> jsonText;
  // What the group read of the call while naming what it acts on (`OrderKey`), left for the
  // command, so that a body is read once.
  std::any prepared;
  HeaderMap headers;
  std::vector<CommandGrant> grants;
  std::string windowLabel;
  std::string webviewLabel;
  GroupServices* services = nullptr;
  ResourceTable* windowResources = nullptr;  // the calling window's table
  // Set by the shell; makes a channel that answers in the calling window.
  std::function<std::expected<Channel, std::string>(const Json& reference)> openChannel;
  // Set by the shell; turns the call into one that answers later.
  std::function<DeferredAnswer()> makeDeferred;

  // The JSON arguments; an empty object when the body was raw bytes.
  const Json& arguments() const;
  // The raw body; empty when the body was JSON.
  const Bytes& raw_body() const;

  GroupServices& shell() const { return *services; }
  ResourceTable& resources() const { return *windowResources; }
  std::expected<Channel, std::string> channel(const Json& reference) const { return openChannel(reference); }

  // Takes the answer out of the handler's hands: the handler then returns `answered_later()`
  // and settles the deferred answer when its work is done, from any thread.
  DeferredAnswer defer() { return makeDeferred(); }
};

// Decodes a call's `jsonText` into its arguments as the shell decodes every other JSON body
// (its refusals included), for a command whose own reading of the text gave up.
std::expected<void, std::string> decode_json_text(CommandCall& call);

// What a handler returns after `defer()`; the shell does not read it.
inline CommandResult answered_later() { return Json(nullptr); }

}  // namespace wickmere
