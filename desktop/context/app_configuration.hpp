#pragma once
// STUB: the configuration work completes this record. Names present here keep their meaning.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/window_settings.hpp"

namespace kestrune {

struct AppSettings {
  std::vector<WindowSettings> windowList;
  bool globalPageApi = true;
};

struct AppConfiguration {
  std::optional<std::string> productTitle;
  std::optional<std::string> appVersion;
  std::string bundleIdentifier;
  AppSettings appSettings;
  std::map<std::string, nlohmann::json, std::less<>> pluginSettings;
};

// The compiled-in configuration.
AppConfiguration make_app_configuration();

}  // namespace kestrune
