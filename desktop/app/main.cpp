/*
 * Prepares the process, then hands the main thread to the application's run, which never returns.
 */
#include "app/run.hpp"

int main() {
  kestrune::prepare_process();
  kestrune::run();
}
