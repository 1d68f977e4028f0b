#include "shell/resource_table.hpp"

namespace wickmere {

namespace {
// One counter for the whole process, so an id never names two things at once, whichever
// window's table holds it.
std::atomic<ResourceId> g_next_resource_id{1};
}  // namespace

std::string resource_id_invalid(ResourceId id) {
  return "The resource id " + std::to_string(id) + " is invalid.";
}

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  ResourceId id = g_next_resource_id.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(m_mutex);
  m_resources.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_resources.find(id);
  return it == m_resources.end() ? nullptr : it->second;
}

bool ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> resource;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_resources.find(id);
    if (it == m_resources.end()) return false;
    resource = std::move(it->second);
    m_resources.erase(it);
  }
  resource->close();
  return true;
}

}  // namespace wickmere
