#include "context/page_api_scripts.hpp"

#include "page_api_script_texts.hpp"  // generated from page_api/*.js when the program is built

namespace kestrune {

std::vector<std::string_view> page_api_scripts() {
  return {generated::kPageApiCore,    generated::kPageApiDialog, generated::kPageApiFs,
          generated::kPageApiProcess, generated::kPageApiStore,  generated::kPageApiUpdater};
}

}  // namespace kestrune
