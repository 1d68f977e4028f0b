#pragma once
// Announces the changes of every store on "store://change", in the order they were made, from
// the run time and after the command has answered: the event carries the whole value, and
// copying a large inventory into it should not hold up the page's set and save. Values that a
// change replaced are let go here too, off the command's road.
#include <deque>
#include <mutex>
#include <string>

#include "groups/store/store_entries.hpp"
#include "shell/group_services.hpp"

namespace kestrune::store {

inline constexpr std::string_view kChangeEvent = "store://change";

struct StoreChange {
  std::string path;
  Json resourceId;  // the store's resource id, or null
  std::string key;
  SharedValue value;  // null when the entry is gone
  SharedValue replaced;
};

class ChangeAnnouncer {
 public:
  void announce(wickmere::GroupServices& services, StoreChange change);

 private:
  void drain(wickmere::GroupServices& services);

  std::mutex m_mutex;
  std::deque<StoreChange> m_queue;
  bool m_draining = false;  // one task at a time empties the queue, so the order holds
};

}  // namespace kestrune::store
