// Process entry of the configurator host.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host.h"

namespace {

constexpr const char* kAllocatorMark = "VORNAX08_HOST_ALLOCATOR";

// The web view's libraries pick their allocator while they are loaded, before main, from the
// Malloc variable. Their own allocator returns idle pages from a background thread several
// times a second, and the main thread waits on its locks and faults the pages in again: on a
// virtual machine those trips held the window's event loop for 100-250 ms. The host process
// does not need that allocator's speed, so it starts itself once more with Malloc=1 and runs on
// the system allocator; the web and network processes it starts keep theirs, since the variable
// is removed again before any of them exists. A Malloc set by whoever started the host (the
// sanitizer runs set it for every process) is left as it is, and VORNAX08_WEBKIT_MALLOC=1 keeps
// the web view's allocator in this process too. Returns when the process goes on as it is.
void use_system_allocator(char** argv) {
  const char* mark = std::getenv(kAllocatorMark);
  if (mark != nullptr && std::strcmp(mark, "system") == 0) {
    unsetenv(kAllocatorMark);
    unsetenv("Malloc");
    return;
  }
  if (std::getenv("Malloc") != nullptr) return;
  const char* keep = std::getenv("VORNAX08_WEBKIT_MALLOC");
  if (keep != nullptr && std::strcmp(keep, "1") == 0) return;
  // The binary's own path, so that the process keeps its name (a replaced binary is not run).
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self - 1) return;
  self[n] = '\0';
  if (std::strstr(self, " (deleted)") != nullptr) return;
  if (setenv("Malloc", "1", 1) != 0 || setenv(kAllocatorMark, "system", 1) != 0) return;
  execv(self, argv);
  // Not started again: go on with the web view's allocator.
  unsetenv(kAllocatorMark);
  unsetenv("Malloc");
}

// Worker threads (the device readers, the task pool, the web view's own) each take a heap of
// their own from the system allocator, and the top of such a heap stays in memory after a burst:
// a firmware update left the host 1.5-2.5 MB larger each time. Two heaps, the main thread's
// and one the other threads share, keep what a burst leaves behind for the next one. A
// MALLOC_ARENA_MAX set by whoever started the host wins.
//
// The web view's processes are started with a fixed threshold above which the system allocator
// maps each block on its own (its usual starting value, 128 KiB). Left to move, the threshold
// rises to the largest block freed so far; the large buffers the web process uses while a
// firmware update runs then come from its main heap, a later small block pins the heap's top,
// and the heap stayed 5-18 MB larger after each update. A MALLOC_MMAP_THRESHOLD_ set by whoever
// started the host wins. The host itself keeps the moving threshold: its main thread would
// otherwise take fresh pages, and their faults, for each large buffer it copies the page into.
void bound_heaps() {
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 2);
  setenv("MALLOC_MMAP_THRESHOLD_", "131072", 0);
}

}  // namespace

// Runs the host; 0 when its event loop ended normally, 101 on an uncaught failure.
int program_entry(int /*argc*/, char** argv) {
  use_system_allocator(argv);
  bound_heaps();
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
