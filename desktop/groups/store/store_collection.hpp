#pragma once
// The stores open in this run, one per resolved path. Opening reads the file once; opening the
// same path again (a reload of the page) finds the store as it is, with everything set since,
// and neither reads the file again nor applies the new options.
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "groups/store/store.hpp"

namespace kestrune::store {

class StoreCollection {
 public:
  // Runs under the collection's lock with the store found or opened, so that handing out its
  // handle cannot race with another opening of the same path. It must not wait for anything:
  // every other store's opening and finding waits for it.
  using WithStore = std::function<void(const std::shared_ptr<Store>&)>;

  // How the stores' files are read, when they are opened and read again; set before the
  // collection is used.
  void read_files_with(ReadStoreFile read) { m_readFile = std::move(read); }

  // Finds the store of `path`, or reads its file and opens one. A file that exists but cannot
  // be read or parsed opens no store: the answer is the error, and the file stays as it is.
  std::expected<std::shared_ptr<Store>, std::string> open(const std::filesystem::path& path,
                                                          AutoSaveDelay autoSave, wickmere::Timers& timers,
                                                          const WithStore& withStore = {});

  // The open store of `path`, if there is one.
  std::shared_ptr<Store> find(const std::filesystem::path& path, const WithStore& withStore = {}) const;

  // At the end of the event loop: every open store's timer cancelled and its file written;
  // failures are told on standard error. Changes that still arrive afterwards are written at once.
  void save_all();

  std::vector<std::shared_ptr<Store>> stores() const;

 private:
  ReadStoreFile m_readFile = load_store_file;
  mutable std::mutex m_mutex;
  std::map<std::filesystem::path, std::shared_ptr<Store>> m_stores;
};

}  // namespace kestrune::store
