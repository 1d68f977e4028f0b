/*
 * Runs one update check as a chain of asynchronous HTTP attempts. start tries endpoint 0, and each
 * attempt fills a shared Attempt from the client's head and chunk callbacks. The transfer's
 * completion is posted through m_post to answered, which either ends the check, moves to the next
 * endpoint, or hands a read manifest to decide. The object keeps itself alive by capturing
 * shared_from_this in onDone, so a shared_ptr must own it before start runs. finish empties m_done
 * before calling it, so a later finish calls nothing, and m_lastError carries the latest no-answer
 * or not-a-manifest error into the final failure.
 */
#include "groups/updater/manifest/manifest_check.hpp"

#include <mutex>

#include "groups/updater/http/cancellable_transfer.hpp"
#include "groups/updater/http/endpoint_address.hpp"
#include "groups/updater/manifest/manifest_body.hpp"
#include "groups/updater/manifest/release_manifest.hpp"
#include "system/platform_keys.hpp"

namespace kestrune::updater {
namespace {

class ManifestCheck final : public CheckRun, public std::enable_shared_from_this<ManifestCheck> {
 public:
  ManifestCheck(std::shared_ptr<HttpClient> client, CheckRequest request, Post post,
                std::function<void(CheckResult)> done)
      : m_client(std::move(client)), m_request(std::move(request)), m_post(std::move(post)), m_done(std::move(done)) {}

  void start() {
    // With no endpoints the check ends synchronously, inside start_manifest_check, before any
    // request is made.
    if (m_request.endpoints.empty()) return finish(std::unexpected(std::string(kNoEndpoints)));
    try_endpoint(0);
  }

  void cancel() override { m_transfer.cancel(); }

 private:
  // One per request, shared by the three handlers and by answered; the mutex guards the fields
  // that onHead and onChunk write from the client's callbacks.
  struct Attempt {
    std::mutex mutex;
    std::optional<HttpResponseHead> head;
    std::string body;
    bool tooLarge = false;  // the body was refused at the size cap, by its announced length or as it came
  };

  void try_endpoint(std::size_t index) {
    // Past the last endpoint, the check fails with the latest recorded error; only when none was
    // recorded (every server answered with a failure status) does it use kNoValidManifest.
    if (index == m_request.endpoints.size()) {
      return finish(m_lastError ? CheckResult(std::unexpected(*m_lastError))
                                : CheckResult(std::unexpected(std::string(kNoValidManifest))));
    }
    // These are the values endpoint_address fills into the endpoint text; an explicit target
    // replaces the system name. A malformed address ends the whole check instead of trying the
    // next endpoint.
    const EndpointValues values{m_request.currentVersion.to_string(),
                                m_request.options.target.value_or(std::string(system::kSystemName)),
                                std::string(system::kArchitecture), std::string(system::kBundleType)};
    auto address = endpoint_address(m_request.endpoints[index], values);
    if (!address) return finish(std::unexpected(address.error()));

    HttpRequest request{address->text, with_default_accept(m_request.options.headers, "application/json"),
                        m_request.options.timeout, m_request.options.proxy};
    auto attempt = std::make_shared<Attempt>();
    HttpHandlers handlers;
    handlers.onHead = [attempt](const HttpResponseHead& head) {
      std::lock_guard lock(attempt->mutex);
      attempt->head = head;
      // An announced length already over the cap marks the attempt before any chunk arrives; for
      // example, 2 MiB against the 1 MiB cap.
      attempt->tooLarge = head.contentLength && *head.contentLength > kMaxManifestBytes;
    };
    // Only a manifest's body is read, and never past the cap; a 204 or a failure status needs none.
    handlers.onChunk = [attempt](std::span<const std::uint8_t> chunk) {
      std::lock_guard lock(attempt->mutex);
      if (!attempt->head || !attempt->head->succeeded() || attempt->head->status == 204) return false;
      // The cap is compared by subtraction because body.size() never exceeds kMaxManifestBytes, so
      // the difference cannot wrap. For example, with 1,048,000 bytes held and 576 left, a
      // 1,000-byte chunk marks the body too large.
      if (attempt->tooLarge || chunk.size() > kMaxManifestBytes - attempt->body.size()) {
        attempt->tooLarge = true;
        return false;
      }
      attempt->body.append(chunk.begin(), chunk.end());
      return true;
    };
    // The result is posted, so answered and everything after it run wherever Post runs rather than
    // on the client's callback; self keeps the check alive until then.
    handlers.onDone = [self = shared_from_this(), attempt, index](std::expected<HttpResponseHead, std::string> result) {
      self->m_post([self, attempt, index, result = std::move(result)]() mutable {
        self->answered(index, *attempt, std::move(result));
      });
    };

    // Checked before each request, so a cancel that lands between endpoints ends the check instead
    // of starting another transfer.
    if (m_transfer.cancelled()) return finish(std::unexpected(std::string("the update check was cancelled")));
    m_transfer.hold(m_client->get(std::move(request), std::move(handlers)));
  }

  void answered(std::size_t index, Attempt& attempt, std::expected<HttpResponseHead, std::string> result) {
    std::optional<HttpResponseHead> head;
    bool tooLarge = false;
    {
      std::lock_guard lock(attempt.mutex);
      head = attempt.head;
      tooLarge = attempt.tooLarge;
    }
    // When onHead never ran but the transfer succeeded, the head it returns stands in.
    if (result && !head) head = *result;
    if (head && head->status == 204) return finish(std::optional<UpdateRecord>());
    // A failure status records no error, so a later failure text comes from an earlier endpoint or
    // from kNoValidManifest.
    if (head && !head->succeeded()) return try_endpoint(index + 1);
    // A server that answered with a manifest whose body cannot be read ends the check, as a body
    // that is not JSON does; only a request that got no answer lets the next endpoint try.
    if (tooLarge) return finish(std::unexpected(manifest_too_large()));
    // A transfer error after a head arrived means the server did answer, so the error ends the
    // check instead of letting the next endpoint try.
    if (!result && head) return finish(std::unexpected(result.error()));
    if (!result) {
      m_lastError = result.error();
      return try_endpoint(index + 1);
    }

    // A body that is not JSON ends the check at once; a JSON value that is no manifest lets the
    // next endpoint try.
    auto body = decode_manifest_body(attempt.body);
    if (!body) return finish(std::unexpected(body.error()));
    auto manifest = read_release_manifest(*body);
    if (!manifest) {
      m_lastError = manifest.error();
      return try_endpoint(index + 1);
    }
    m_lastError.reset();
    decide(std::move(*manifest));
  }

  void decide(ReleaseManifest manifest) {
    const auto& options = m_request.options;
    // The platform entry is looked up whatever the decision, so that a manifest without one
    // fails even when it offers nothing newer.
    const auto keys = system::platform_keys(options.target ? &*options.target : nullptr);
    auto entry = find_platform_entry(manifest, keys, options.target.has_value());
    if (!entry) return finish(std::unexpected(entry.error()));
    // For example, running 1.2.0 with 1.2.0 offered gives no update; with allowDowngrades, an
    // offered 1.1.0 becomes the update.
    if (!offers_update(m_request.currentVersion, manifest.version, options.allowDowngrades)) {
      return finish(std::optional<UpdateRecord>());
    }
    // The record carries the check's headers, timeout, proxy and folder so that the download can
    // use the same request settings.
    UpdateRecord record;
    record.currentVersion = m_request.currentVersion;
    record.version = std::move(manifest.version);
    record.date = manifest.pubDate;
    record.notes = std::move(manifest.notes);
    record.rawJson = std::move(manifest.raw);
    record.platformKey = std::move(entry->first);
    record.downloadUrl = std::move(entry->second.url);
    record.signature = std::move(entry->second.signature);
    record.headers = options.headers;
    record.timeout = options.timeout;
    record.proxy = options.proxy;
    record.applicationFolder = m_request.applicationFolder;
    finish(std::optional(std::move(record)));
  }

  void finish(CheckResult result) {
    // m_done is taken and the transfer released before done runs, so any later finish, from a
    // re-entrant call or a late callback, finds nothing to call.
    auto done = std::exchange(m_done, nullptr);
    m_transfer.release();
    if (done) done(std::move(result));
  }

  std::shared_ptr<HttpClient> m_client;
  CheckRequest m_request;
  Post m_post;
  std::function<void(CheckResult)> m_done;
  std::optional<std::string> m_lastError;
  CancellableTransfer m_transfer;
};

}  // namespace

// The check is made shared before start because try_endpoint calls shared_from_this.
std::shared_ptr<CheckRun> start_manifest_check(std::shared_ptr<HttpClient> client, CheckRequest request, Post post,
                                               std::function<void(CheckResult)> done) {
  auto check = std::make_shared<ManifestCheck>(std::move(client), std::move(request), std::move(post), std::move(done));
  check->start();
  return check;
}

}  // namespace kestrune::updater
