#include "groups/store/change_announcer.hpp"

namespace kestrune::store {

void ChangeAnnouncer::announce(wickmere::GroupServices& services, StoreChange change) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(change));
    if (m_draining) return;
    m_draining = true;
  }
  services.spawn([this, &services] { drain(services); });
}

void ChangeAnnouncer::drain(wickmere::GroupServices& services) {
  for (;;) {
    StoreChange change;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) {
        m_draining = false;
        return;
      }
      change = std::move(m_queue.front());
      m_queue.pop_front();
    }
    const bool exists = change.value != nullptr;
    services.emit(kChangeEvent, Json{{"path", std::move(change.path)},
                                     {"resourceId", std::move(change.resourceId)},
                                     {"key", std::move(change.key)},
                                     {"value", exists ? *change.value : Json(nullptr)},
                                     {"exists", exists}});
  }
}

}  // namespace kestrune::store
