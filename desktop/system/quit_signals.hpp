#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop the normal way, so the exit hooks run (a logout
// or a `kill` must not lose the last change). The first such signal makes the descriptor that
// install_quit_signals() answers readable, for the platform's loop to watch; a second one, or
// one that comes while the application is already quitting, ends the process at once.
namespace kestrune::system {

// Installs the handlers; returns the descriptor that becomes readable on the first signal, or
// -1 when none could be made.
int install_quit_signals();
// From now on a quit signal ends the process at once (the loop has ended already).
void mark_quitting();
// The signal that asked to quit, or 0.
int quit_signal_received();

}  // namespace kestrune::system
