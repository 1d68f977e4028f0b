#include "groups/store/store.hpp"

#include <cstdio>

#include "groups/store/atomic_file_write.hpp"
#include "groups/store/store_file_reader.hpp"
#include "groups/store/store_file_writer.hpp"

namespace kestrune::store {
namespace {

// A write that no call waits for (the automatic save's timer, the end of the run) has no page
// to answer, so its failure is told here, or no one would learn that changes were not kept.
void tell_unsaved(const std::filesystem::path& path, const std::expected<void, std::string>& written) {
  if (!written) {
    std::fprintf(stderr, "kestrune: the store's file `%s` could not be saved: %s\n", path.c_str(),
                 written.error().c_str());
  }
}

}  // namespace

Store::Store(std::filesystem::path path, SharedEntries entries, AutoSaveDelay autoSave,
             wickmere::Timers& timers, ReadStoreFile readFile)
    : m_path(std::move(path)),
      m_autoSave(autoSave),
      m_timers(timers),
      m_readFile(std::move(readFile)),
      m_entries(std::move(entries)) {}

std::optional<wickmere::ResourceId> Store::resource_id() const {
  auto id = m_resourceId.load();
  if (id < 0) return std::nullopt;
  return static_cast<wickmere::ResourceId>(id);
}

void Store::set_resource_id(wickmere::ResourceId id) { m_resourceId = id; }

SharedValue Store::get(std::string_view key) const {
  std::lock_guard lock(m_mutex);
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return nullptr;
  return found->second;
}

bool Store::has(std::string_view key) const {
  std::lock_guard lock(m_mutex);
  return m_entries.contains(key);
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> keys;
  keys.reserve(m_entries.size());
  for (const auto& entry : m_entries) keys.push_back(entry.first);
  return keys;
}

std::vector<SharedValue> Store::values() const {
  std::lock_guard lock(m_mutex);
  std::vector<SharedValue> values;
  values.reserve(m_entries.size());
  for (const auto& entry : m_entries) values.push_back(entry.second);
  return values;
}

std::vector<std::pair<std::string, SharedValue>> Store::entries() const {
  std::lock_guard lock(m_mutex);
  return {m_entries.begin(), m_entries.end()};
}

std::size_t Store::length() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

SharedValue Store::set(std::string key, SharedValue value) {
  std::lock_guard lock(m_mutex);
  SharedValue& slot = m_entries[std::move(key)];
  return std::exchange(slot, std::move(value));
}

SharedValue Store::remove(std::string_view key) {
  std::lock_guard lock(m_mutex);
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return nullptr;
  SharedValue removed = std::move(found->second);
  m_entries.erase(found);
  return removed;
}

SharedEntries Store::clear() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_entries, {});
}

std::expected<void, std::string> Store::reload() {
  // A file that has gone away would leave the store empty, and the next save would then write
  // that emptiness over whatever the store held, so it counts as unreadable here.
  std::error_code error;
  if (!std::filesystem::exists(m_path, error)) {
    return std::unexpected(std::string(kUnreadFilePrefix) + m_path.native() + ": No such file or directory");
  }
  // Read before the lock is taken: the readers are not held up while the disk works.
  auto read = m_readFile(m_path);
  if (!read) return std::unexpected(read.error());
  {
    std::lock_guard lock(m_mutex);
    std::swap(m_entries, *read);
  }
  // The entries are now what the file holds: a pending automatic save has nothing to add.
  cancel_timer();
  return {};
}

std::expected<void, std::string> Store::changed() {
  if (!m_autoSave) return {};
  if (m_autoSave->count() == 0 || m_writeAtOnce) {
    cancel_timer();
    std::lock_guard lock(m_mutex);
    return write_file();
  }
  restart_timer();
  return {};
}

std::expected<void, std::string> Store::save() {
  cancel_timer();
  std::lock_guard lock(m_mutex);
  return write_file();
}

void Store::save_unanswered() { tell_unsaved(m_path, save()); }

void Store::write_changes_at_once() { m_writeAtOnce = true; }

std::expected<void, std::string> Store::write_file() {
  return replace_file_atomically(m_path, store_file_text(m_entries));
}

void Store::restart_timer() {
  std::lock_guard lock(m_timerMutex);
  if (m_timer) m_timers.cancel(*m_timer);
  const std::uint64_t generation = ++m_timerGeneration;
  // The timer holds the store weakly: a store that is gone ends its timer without a write.
  std::weak_ptr<Store> weak = weak_from_this();
  m_timer = m_timers.start(*m_autoSave, [weak, generation] {
    if (auto store = weak.lock()) store->on_timer(generation);
  });
}

void Store::cancel_timer() {
  std::lock_guard lock(m_timerMutex);
  ++m_timerGeneration;
  if (m_timer) m_timers.cancel(*std::exchange(m_timer, std::nullopt));
}

void Store::on_timer(std::uint64_t generation) {
  {
    std::lock_guard lock(m_timerMutex);
    // A restart or a cancel that came after this timer fired but before it got here wins.
    if (generation != m_timerGeneration) return;
    m_timer.reset();
  }
  std::lock_guard lock(m_mutex);
  tell_unsaved(m_path, write_file());
}

}  // namespace kestrune::store
