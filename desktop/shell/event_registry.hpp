#pragma once
// Event listeners of the pages: each listener is a page callback in one window. Emitting an
// event reaches every listener of that name in every window. Safe to use from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_callback.hpp"

namespace wickmere {

using EventId = std::uint32_t;

struct EventListener {
  std::string event;
  EventId id = 0;
  std::string windowLabel;
  CallbackId handler = 0;
};

class EventRegistry {
 public:
  EventId listen(std::string event, std::string windowLabel, CallbackId handler);
  void unlisten(std::string_view event, EventId id);
  // A page that goes away (reload, navigation) takes its listeners with it.
  void forget_window(std::string_view windowLabel);
  std::vector<EventListener> listeners_of(std::string_view event) const;

 private:
  mutable std::mutex m_mutex;
  EventId m_nextId = 1;
  std::vector<EventListener> m_listeners;
};

}  // namespace wickmere
