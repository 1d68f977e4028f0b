/*
 * Implements the shared State behind DeferredAnswer and CommandCall's payload accessors. All
 * copies of a DeferredAnswer point at one State guarded by its mutex. settle and cancel set their
 * flag under the lock, take the stored callback out, and run it after releasing the lock. When the
 * last copy goes unsettled, State's destructor answers kNeverAnswered.
 */
#include "shell/command_call.hpp"

#include <mutex>

#include "shell/call_wire.hpp"

namespace wickmere {

struct DeferredAnswer::State {
  std::mutex mutex;
  Sink sink;
  std::function<void()> onCancel;
  bool settled = false;
  bool cancelled = false;

  ~State() {
    if (!settled && sink) sink(std::unexpected(std::string(kNeverAnswered)));
  }
};

DeferredAnswer::DeferredAnswer(Sink sink) : m_state(std::make_shared<State>()) { m_state->sink = std::move(sink); }

void DeferredAnswer::settle(CommandResult result) const {
  Sink sink;
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->settled) return;
    m_state->settled = true;
    // The sink runs outside the lock, so a sink that touches this answer again does not block on
    // the mutex. The settled flag turns every later settle into a no-op.
    sink = std::move(m_state->sink);
  }
  sink(std::move(result));
}

bool DeferredAnswer::settled() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->settled;
}

void DeferredAnswer::on_cancel(std::function<void()> cancel) const {
  bool runNow = false;
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->cancelled) {
      runNow = true;
    } else {
      m_state->onCancel = std::move(cancel);
    }
  }
  // Cancelled before the command got to say how: let it stop at once.
  if (runNow && cancel) cancel();
}

void DeferredAnswer::cancel(std::string reason) const {
  std::function<void()> onCancel;
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->cancelled) return;
    m_state->cancelled = true;
    onCancel = std::move(m_state->onCancel);
  }
  // The hook runs before the rejection. reject does nothing if the call already settled, so an
  // answered call keeps its answer.
  if (onCancel) onCancel();
  reject(std::move(reason));
}

bool DeferredAnswer::cancelled() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->cancelled;
}

const Json& CommandCall::arguments() const {
  static const Json kEmptyObject = Json::object();
  if (const auto* json = std::get_if<Json>(&payload)) return *json;
  return kEmptyObject;
}

std::expected<void, std::string> decode_json_text(CommandCall& call) {
  if (!call.jsonText) return {};
  auto parsed = parse_page_json(*call.jsonText);
  // The text is dropped before the parse result is checked. A second call therefore succeeds
  // without parsing, and a failed parse leaves the payload unchanged.
  call.jsonText.reset();
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  call.payload = std::move(*parsed);
  return {};
}

const Bytes& CommandCall::raw_body() const {
  static const Bytes kNoBytes;
  if (const auto* bytes = std::get_if<Bytes>(&payload)) return *bytes;
  return kNoBytes;
}

}  // namespace wickmere
