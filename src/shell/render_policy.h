// How the web view draws on this machine: with accelerated (GPU) compositing, or without.
// Platform-free so that the choice is testable with no display; the GTK backend supplies the
// facts (a DRM render node, the display's GL renderer string).
#pragma once

#include <string_view>

namespace shell {

enum class Compositing {
  // Accelerated compositing off: the page is painted into a shared memory buffer.
  Software,
  // Accelerated compositing on, through the GPU's GL.
  Hardware,
};

// True when a GL renderer string names a rasteriser that runs on the CPU (Mesa's llvmpipe,
// softpipe and swrast, SwiftShader, the Windows and macOS software renderers). Case-insensitive.
bool is_software_renderer(std::string_view renderer);

// The compositing to use. Without a render node, with no GL on the display (empty renderer) or
// with a software rasteriser, accelerated compositing only adds work: every layer is drawn by
// the CPU twice (once by the page, once by the GL emulation), which under Xvfb costs about three
// times the CPU and twice the memory of the same page painted directly. A real GPU keeps it on.
Compositing compositing_for(bool has_render_node, std::string_view display_renderer);

}  // namespace shell
