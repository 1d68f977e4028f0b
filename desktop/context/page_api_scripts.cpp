/*
 * Returns the compiled-in page API script texts as views, in the order they must run.
 */
#include "context/page_api_scripts.hpp"

namespace kestrune {

namespace embedded {
extern const std::string_view kPageApi_core;
extern const std::string_view kPageApi_dialog;
extern const std::string_view kPageApi_fs;
extern const std::string_view kPageApi_process;
extern const std::string_view kPageApi_store;
extern const std::string_view kPageApi_updater;
}  // namespace embedded

// The order here must stay the same as the run order given in the header.
std::vector<std::string_view> page_api_scripts() {
  return {embedded::kPageApi_core,    embedded::kPageApi_dialog, embedded::kPageApi_fs,
          embedded::kPageApi_process, embedded::kPageApi_store,  embedded::kPageApi_updater};
}

}  // namespace kestrune
