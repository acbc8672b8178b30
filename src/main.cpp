// Process entry of the configurator host.
#include <cstdio>
#include <exception>

#include "host.h"

// Runs the host; 0 when its event loop ended normally, 101 on an uncaught failure.
int program_entry(int /*argc*/, char** /*argv*/) {
  try {
    vornax::run_application();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal: %s\n", e.what());
  } catch (...) {
    std::fputs("fatal: unknown failure\n", stderr);
  }
  return 101;
}

int main(int argc, char** argv) { return program_entry(argc, argv); }
