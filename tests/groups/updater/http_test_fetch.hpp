#pragma once
// Runs one GET through an HttpClient and waits for its end, keeping what each handler saw.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "groups/updater/http/http_client.hpp"

namespace kestrune::testing {

struct FetchRecord {
  std::vector<updater::HttpResponseHead> heads;  // every onHead call
  std::vector<std::size_t> chunkSizes;
  std::string body;
  std::optional<std::expected<updater::HttpResponseHead, std::string>> done;
  int doneCalls = 0;
  bool callbackAfterDone = false;
  std::thread::id handlerThread;
};

class Fetch {
 public:
  // `keepGoing` may stop the transfer by answering false; by default every chunk is taken.
  Fetch(updater::HttpClient& client, updater::HttpRequest request,
        std::function<bool(const std::string& bodySoFar)> keepGoing = nullptr)
      : m_shared(std::make_shared<Shared>()) {
    updater::HttpHandlers handlers;
    handlers.onHead = [shared = m_shared](const updater::HttpResponseHead& head) {
      std::lock_guard lock(shared->mutex);
      shared->record.callbackAfterDone |= shared->record.doneCalls > 0;
      shared->record.heads.push_back(head);
      shared->record.handlerThread = std::this_thread::get_id();
      shared->changed.notify_all();
    };
    handlers.onChunk = [shared = m_shared, keepGoing](std::span<const std::uint8_t> chunk) {
      std::string soFar;
      {
        std::lock_guard lock(shared->mutex);
        shared->record.callbackAfterDone |= shared->record.doneCalls > 0;
        shared->record.chunkSizes.push_back(chunk.size());
        shared->record.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        shared->record.handlerThread = std::this_thread::get_id();
        shared->changed.notify_all();
        if (keepGoing) soFar = shared->record.body;
      }
      return keepGoing ? keepGoing(soFar) : true;
    };
    handlers.onDone = [shared = m_shared](std::expected<updater::HttpResponseHead, std::string> result) {
      std::lock_guard lock(shared->mutex);
      shared->record.done = std::move(result);
      ++shared->record.doneCalls;
      shared->changed.notify_all();
    };
    m_transfer = client.get(std::move(request), std::move(handlers));
  }

  updater::HttpTransfer& transfer() { return *m_transfer; }

  // Waits (generously: a busy machine may be slow) until the body holds at least `bytes`.
  bool wait_for_body(std::size_t bytes) {
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, std::chrono::seconds(60), [&] {
      return m_shared->record.body.size() >= bytes || m_shared->record.done;
    });
  }

  // Waits for onDone and returns a copy of everything seen.
  FetchRecord finish() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait_for(lock, std::chrono::seconds(90),
                               [&] { return m_shared->record.done.has_value(); });
    return m_shared->record;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    FetchRecord record;
  };
  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<updater::HttpTransfer> m_transfer;
};

}  // namespace kestrune::testing
