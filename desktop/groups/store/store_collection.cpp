#include "groups/store/store_collection.hpp"

#include "groups/store/atomic_file_write.hpp"
#include "groups/store/store_file_reader.hpp"

namespace kestrune::store {

std::expected<std::shared_ptr<Store>, std::string> StoreCollection::open(const std::filesystem::path& path,
                                                                         AutoSaveDelay autoSave,
                                                                         wickmere::Timers& timers,
                                                                         const WithStore& withStore) {
  if (auto open = find(path, withStore)) return open;
  // The file is read without the collection's lock: a slow disk holds up this call alone, and
  // never the other stores' calls.
  // A run that was killed while it wrote may have left its temporary file beside this one.
  remove_leftover_temporaries(path);
  auto entries = m_readFile(path);
  if (!entries) return std::unexpected(entries.error());
  std::lock_guard lock(m_mutex);
  // Another opening of the same path that got here first wins; what it read is the same file.
  auto found = m_stores.find(path);
  if (found == m_stores.end()) {
    found =
        m_stores
            .emplace(path, std::make_shared<Store>(path, std::move(*entries), autoSave, timers, m_readFile))
            .first;
  }
  if (withStore) withStore(found->second);
  return found->second;
}

std::shared_ptr<Store> StoreCollection::find(const std::filesystem::path& path,
                                             const WithStore& withStore) const {
  std::lock_guard lock(m_mutex);
  auto found = m_stores.find(path);
  if (found == m_stores.end()) return nullptr;
  if (withStore) withStore(found->second);
  return found->second;
}

void StoreCollection::save_all() {
  for (const auto& store : stores()) {
    store->write_changes_at_once();
    store->save_unanswered();
  }
}

std::vector<std::shared_ptr<Store>> StoreCollection::stores() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::shared_ptr<Store>> all;
  for (const auto& entry : m_stores) all.push_back(entry.second);
  return all;
}

}  // namespace kestrune::store
