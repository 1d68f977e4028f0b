#pragma once
// SIGTERM, SIGINT and SIGHUP ask the event loop to end the normal way, so the exit hooks run (a
// logout or a `kill` must not lose the last change). Every such signal makes the descriptor that
// install_quit_signals() answers readable, for the platform's loop to watch, and nothing more:
// a desktop session sends SIGHUP right after SIGTERM, a closing terminal SIGHUP after SIGINT,
// and a person may send one while Ctrl+Q's end waits for a slow command, so a signal that comes
// once the end has begun must neither end the process nor skip the writes. What bounds the end
// is the shell's quit deadline, not a second signal.
namespace kestrune::system {

// Installs the handlers; returns the descriptor that becomes readable on a signal, or -1 when
// none could be made.
int install_quit_signals();
// The first signal that asked to quit, or 0.
int quit_signal_received();

}  // namespace kestrune::system
