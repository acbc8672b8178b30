// The product's start function: the compiled-in context on the GTK/WebKitGTK backend.
#include "backend.h"
#include "host.h"

namespace vornax {

void run_application() { run_application_with(&run_context_builder, shell::make_default_backend); }

}  // namespace vornax
