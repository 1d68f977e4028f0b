#pragma once
// One store: its file's path, its entries in memory, its automatic-save delay and the one save
// timer that may be pending. The store's lock guards the entries and every write of the file,
// so a timer's write and a command's write never overlap, and a write always holds the entries
// as they are when it runs: a later save can never leave an older state in the file. The timer
// slot has a lock of its own and is never taken while the store's lock is held.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "groups/store/store_entries.hpp"
#include "groups/store/store_file_reader.hpp"
#include "shell/group_services.hpp"
#include "shell/resource_table.hpp"

namespace kestrune::store {

using AutoSaveDelay = std::optional<std::chrono::milliseconds>;  // none: no automatic save
// How a store's file is read (`load_store_file`); tests put a slow disk in its place.
using ReadStoreFile = std::function<std::expected<SharedEntries, std::string>(const std::filesystem::path&)>;
inline constexpr std::chrono::milliseconds kDefaultAutoSave{100};

class Store final : public wickmere::Resource, public std::enable_shared_from_this<Store> {
 public:
  Store(std::filesystem::path path, SharedEntries entries, AutoSaveDelay autoSave, wickmere::Timers& timers,
        ReadStoreFile readFile = load_store_file);

  const std::filesystem::path& path() const { return m_path; }
  AutoSaveDelay auto_save() const { return m_autoSave; }

  // The id of the store's handle in a window's resource table, once it has one.
  std::optional<wickmere::ResourceId> resource_id() const;
  void set_resource_id(wickmere::ResourceId id);

  // Readers.
  SharedValue get(std::string_view key) const;  // null when there is no entry
  bool has(std::string_view key) const;
  std::vector<std::string> keys() const;
  std::vector<SharedValue> values() const;
  std::vector<std::pair<std::string, SharedValue>> entries() const;
  std::size_t length() const;

  // Changes, in memory only; the caller then calls `changed()` so the automatic save follows.
  // Each answers what it took out, so that the caller can let it go off the command's road.
  SharedValue set(std::string key, SharedValue value);  // the value it replaced, if any
  SharedValue remove(std::string_view key);             // null when the key was not there
  SharedEntries clear();
  // Reads the file again in place of the entries; on failure the entries stay as they were.
  std::expected<void, std::string> reload();

  // After a change: with no delay nothing happens, with a delay of zero (or once the program is
  // ending and no timer will run any more) the file is written at once, otherwise the save
  // timer starts over with the full delay.
  std::expected<void, std::string> changed();

  // Cancels the pending timer and writes the file.
  std::expected<void, std::string> save();
  // The same for a save no call waits for (the end of the run): a failure, which no page hears
  // of, is told on standard error with the file and the cause.
  void save_unanswered();

  // From now on every change is written at once: the run time's timers no longer fire.
  void write_changes_at_once();

 private:
  std::expected<void, std::string> write_file();
  void restart_timer();
  void cancel_timer();
  void on_timer(std::uint64_t generation);

  const std::filesystem::path m_path;
  const AutoSaveDelay m_autoSave;
  wickmere::Timers& m_timers;
  const ReadStoreFile m_readFile;
  std::atomic<std::int64_t> m_resourceId{-1};
  std::atomic<bool> m_writeAtOnce{false};

  mutable std::mutex m_mutex;  // the entries and the file
  SharedEntries m_entries;

  std::mutex m_timerMutex;  // the slot of the pending timer
  std::uint64_t m_timerGeneration = 0;
  std::optional<wickmere::TimerId> m_timer;
};

}  // namespace kestrune::store
