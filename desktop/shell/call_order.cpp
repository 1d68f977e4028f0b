#include "shell/call_order.hpp"

namespace wickmere {

void CallOrder::arrive(std::function<Named()> name_it) {
  m_runTime.spawn(m_arrival, [this, name_it = std::move(name_it)] {
    Named named = name_it();
    if (!named.rest) return;
    if (named.name.empty()) {
      named.rest();
    } else {
      run_in_turn(std::move(named.name), std::move(named.rest));
    }
  });
}

void CallOrder::run_in_turn(std::string name, std::function<void()> rest) {
  std::lock_guard lock(m_mutex);
  auto queue = m_queues.find(name);
  if (queue == m_queues.end()) queue = m_queues.emplace(name, Queue{m_runTime.make_strand()}).first;
  ++queue->second.calls;
  // Posted under the lock, so that the queue cannot be dropped before its call is on it.
  m_runTime.spawn(queue->second.strand, [this, name, rest = std::move(rest)] {
    // Counted off however the call ends; a call that never runs (the run time stopped) leaves
    // its count, with everything else, to the shell's end.
    struct Finish {
      CallOrder& order;
      const std::string& name;
      ~Finish() { order.finished(name); }
    } finish{*this, name};
    rest();
  });
}

void CallOrder::finished(const std::string& name) {
  std::lock_guard lock(m_mutex);
  auto queue = m_queues.find(name);
  if (queue != m_queues.end() && --queue->second.calls == 0) m_queues.erase(queue);
}

}  // namespace wickmere
