#pragma once
// Handles that the page holds by number (a store, an update): each window has its own table.
// Safe to use from any thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wickmere {

using ResourceId = std::uint32_t;

// The text of a call that names a resource id the window's table does not hold.
std::string resource_id_invalid(ResourceId id);

class Resource {
 public:
  virtual ~Resource() = default;
  // Called when the page closes the handle; the object itself lives on while anyone holds it.
  virtual void close() {}
};

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(ResourceId id) const;
  template <class T>
  std::shared_ptr<T> get_as(ResourceId id) const {
    return std::dynamic_pointer_cast<T>(get(id));
  }
  // Takes the resource out and closes it; false when the id is unknown.
  bool close(ResourceId id);

 private:
  mutable std::mutex m_mutex;
  std::map<ResourceId, std::shared_ptr<Resource>> m_resources;
};

}  // namespace wickmere
