/*
 * Here a transfer runs to its end inside the call to get: the request is recorded, and the address
 * is looked up. Then either onDone reports an error, or onHead, onChunk for each chunk and onDone
 * run in turn before the transfer is returned. Cancelling afterwards only counts the call.
 * QueuedPost keeps posted tasks under a mutex, and run_all runs them in the order they were posted
 * until none remain.
 */
#pragma once
// An HttpClient that answers from a script of responses by address, recording every request,
// and a Post that queues work until the test runs it (standing in for the run time).
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "groups/updater/http/http_client.hpp"
#include "groups/updater/http/http_head_reader.hpp"

namespace kestrune::updater::testing {

struct ScriptedResponse {
  long status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> chunks;
  // When set, onDone gets this text and onHead is never called.
  std::optional<std::string> transportError;  // instead of any answer
  // When set, every chunk is still delivered first, and then onDone fails with this text.
  std::optional<std::string> failAfterChunks;  // the body breaks off after its chunks
};

inline ScriptedResponse json_response(std::string body, long status = 200) {
  // Only a 200 gets a reason phrase; any other status goes out with an empty one.
  return {status, status == 200 ? "OK" : "", {{"content-type", "application/json"}}, {std::move(body)}, {}, {}};
}

class FakeHttpClient : public HttpClient {
 public:
  std::map<std::string, ScriptedResponse> responses;
  std::vector<HttpRequest> requests;
  // Counts calls to cancel on any transfer this client returned.
  int cancels = 0;

  std::shared_ptr<HttpTransfer> get(HttpRequest request, HttpHandlers handlers) override {
    // The request is stored before the lookup, so unscripted addresses and failed requests show up
    // in requests too.
    requests.push_back(request);
    auto transfer = std::make_shared<Transfer>(this);
    const auto found = responses.find(request.url);
    if (found == responses.end()) {
      // An address with no script fails with a text that names it, and no head is sent.
      handlers.onDone(std::unexpected("error sending request for url (" + request.url + ")"));
      return transfer;
    }
    const ScriptedResponse& response = found->second;
    if (response.transportError) {
      handlers.onDone(std::unexpected(*response.transportError));
      return transfer;
    }
    // The head keeps the scripted header names and values as written; only the length is worked
    // out below.
    HttpResponseHead head{response.status, response.reason, response.headers, std::nullopt};
    // The announced length, read from the headers as the real client's head reader reads it.
    HttpHeadReader reader;
    // The status line has no reason phrase because the reader is used only to work out the length.
    reader.add_line("HTTP/1.1 " + std::to_string(response.status));
    for (const auto& [name, value] : response.headers) reader.add_line(name + ": " + value);
    head.contentLength = reader.head().contentLength;
    handlers.onHead(head);
    for (const auto& chunk : response.chunks) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(chunk.data());
      // A chunk handler answering false skips the remaining chunks and ends the transfer with the
      // stop text.
      if (!handlers.onChunk({data, chunk.size()})) {
        handlers.onDone(std::unexpected(std::string("the transfer was stopped")));
        return transfer;
      }
    }
    if (response.failAfterChunks) {
      handlers.onDone(std::unexpected(*response.failAfterChunks));
    } else {
      // Success hands back the same head that onHead received.
      handlers.onDone(head);
    }
    return transfer;
  }

 private:
  struct Transfer : HttpTransfer {
    // The raw pointer means the client must outlive any transfer that is cancelled.
    explicit Transfer(FakeHttpClient* owner) : client(owner) {}
    void cancel() override { ++client->cancels; }
    FakeHttpClient* client;
  };
};

class QueuedPost {
 public:
  std::function<void(std::function<void()>)> post() {
    // The task captures this, so the QueuedPost must outlive every function it handed out.
    return [this](std::function<void()> task) {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    };
  }
  void run_all() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(m_mutex);
        // The lock is released before the task runs, so a task can post more work without locking
        // the mutex twice.
        if (m_tasks.empty()) return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
};

}  // namespace kestrune::updater::testing
