#pragma once
// The transfer of a run that another thread may stop: a cancel that comes before the transfer
// exists stops it as soon as it is handed over, and a transfer is always stopped outside the
// lock, since its end may be reported on the client's thread at once.
#include <memory>
#include <mutex>
#include <utility>

#include "groups/updater/http/http_client.hpp"

namespace kestrune::updater {

class CancellableTransfer {
 public:
  bool cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
  }

  // Keeps the transfer to stop later, or stops it at once when a cancel came first.
  void hold(std::shared_ptr<HttpTransfer> transfer) {
    std::unique_lock lock(m_mutex);
    m_transfer = std::move(transfer);
    if (!m_cancelled || !m_transfer) return;
    auto cancelling = m_transfer;
    lock.unlock();
    cancelling->cancel();
  }

  void cancel() {
    std::shared_ptr<HttpTransfer> transfer;
    {
      std::lock_guard lock(m_mutex);
      m_cancelled = true;
      transfer = m_transfer;
    }
    if (transfer) transfer->cancel();
  }

  // The transfer has ended: nothing of it is kept.
  void release() {
    std::lock_guard lock(m_mutex);
    m_transfer.reset();
  }

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<HttpTransfer> m_transfer;
  bool m_cancelled = false;
};

}  // namespace kestrune::updater
