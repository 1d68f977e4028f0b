/*
 * Builds the permission manifest for the store commands from two fixed lists, the command names
 * and the permissions granted by default, both handed to make_command_manifest.
 */
#include <string_view>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

// Fourteen commands. Each has an entry in kDefault: "allow-" followed by the command name, with
// underscores written as hyphens. The two lists are not in the same order.
constexpr std::string_view kCommands[] = {"clear", "delete", "entries", "get",   "get_store",
                                          "has",   "keys",   "length",  "load",  "reload",
                                          "reset", "save",   "set",     "values"};
constexpr std::string_view kDefault[] = {"allow-load",   "allow-get-store", "allow-set",     "allow-get",
                                         "allow-has",    "allow-delete",    "allow-clear",   "allow-reset",
                                         "allow-keys",   "allow-values",    "allow-entries", "allow-length",
                                         "allow-reload", "allow-save"};

}  // namespace

PermissionManifest make_store_permission_manifest() {
  return make_command_manifest(kCommands, kDefault);
}

}  // namespace kestrune
