#pragma once
// The page API scripts that the shell runs in every page before the page's own script: the
// core script installs the page API object (window.Wickmere); each of the others adds one
// command group's member to it.
#include <string_view>
#include <vector>

namespace kestrune {

// The scripts in the order they must run: core, dialog, fs, process, store, updater.
// Views of constant text compiled in from desktop/context/page_api/*.js.
std::vector<std::string_view> page_api_scripts();

}  // namespace kestrune
