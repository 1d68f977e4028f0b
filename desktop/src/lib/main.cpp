/*
 * Prepares the process, then hands the main thread to start-up, which never returns.
 */
#include "src/lib/run.hpp"

int main() {
  kestrune::prepare_process();
  kestrune::run();
}
