#pragma once
// The order of one group's calls (see `CommandGroup::orderKey`): each call is first named, one
// at a time, in the order the calls arrived; then the calls of one name run one after another
// in that order, and calls of different names side by side. A call waiting its turn holds no
// worker.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "shell/run_time.hpp"

namespace wickmere {

class CallOrder {
 public:
  explicit CallOrder(RunTime& runTime) : m_runTime(runTime), m_arrival(runTime.make_strand()) {}
  CallOrder(const CallOrder&) = delete;
  CallOrder& operator=(const CallOrder&) = delete;

  // What a call's first step hands on: the name of what it acts on and the rest of its work.
  struct Named {
    std::string name;
    std::function<void()> rest;
  };

  // `name_it` runs on the run time after the first step of every call that arrived before;
  // the rest it hands back runs once every earlier call of that name has ended, or, for an
  // empty name, at once.
  void arrive(std::function<Named()> name_it);

 private:
  void run_in_turn(std::string name, std::function<void()> rest);
  void finished(const std::string& name);

  RunTime& m_runTime;
  RunTime::Strand m_arrival;
  // A strand per name with a call queued or running, dropped when its last call ends: a name
  // costs nothing once its calls are done.
  struct Queue {
    RunTime::Strand strand;
    std::size_t calls = 0;
  };
  std::mutex m_mutex;
  std::map<std::string, Queue, std::less<>> m_queues;
};

}  // namespace wickmere
