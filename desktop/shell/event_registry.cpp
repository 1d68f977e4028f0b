/*
 * Keeps page event listeners in one vector under a mutex. listen hands out ids counting up from 1,
 * and the other methods remove or copy matching entries under the same lock.
 */
#include "shell/event_registry.hpp"

#include <algorithm>

namespace wickmere {

EventId EventRegistry::listen(std::string event, std::string windowLabel, CallbackId handler) {
  std::lock_guard lock(m_mutex);
  EventId id = m_nextId++;
  m_listeners.push_back({std::move(event), id, std::move(windowLabel), handler});
  return id;
}

void EventRegistry::unlisten(std::string_view event, EventId id) {
  std::lock_guard lock(m_mutex);
  // Both the id and the event name must match. An unknown pair removes nothing.
  std::erase_if(m_listeners, [&](const EventListener& l) { return l.id == id && l.event == event; });
}

void EventRegistry::forget_window(std::string_view windowLabel) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_listeners, [&](const EventListener& l) { return l.windowLabel == windowLabel; });
}

std::vector<EventListener> EventRegistry::listeners_of(std::string_view event) const {
  std::lock_guard lock(m_mutex);
  std::vector<EventListener> found;
  for (const auto& listener : m_listeners) {
    if (listener.event == event) found.push_back(listener);
  }
  // Returns copies so the caller can deliver the event after the lock is released.
  return found;
}

}  // namespace wickmere
