// What the machine offers for drawing (GTK side of render_policy.h).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace shell {

// True when /dev/dri holds a render node (renderD*), i.e. some GPU driver is present.
bool has_render_node();

// The GL renderer string of the display, or "" when the display offers no GL.
std::string display_gl_renderer(GdkDisplay* display);

}  // namespace shell
