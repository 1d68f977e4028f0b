#pragma once
// Folders opened only to walk from, one step at a time, so that a path is followed without
// trusting what its text resolves to later.
namespace kestrune::system {

// Opens the folder `name` in the folder `parent` (a descriptor, or AT_FDCWD for the working
// folder) as a handle for the *at calls; with `followLink` false a link in that step is refused.
// The descriptor closes on exec; -1 with errno set when the step fails.
int open_folder_handle(int parent, const char* name, bool followLink);

}  // namespace kestrune::system
