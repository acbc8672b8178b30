/*
 * Chooses between software and hardware compositing from two plain facts, matching the lower-cased
 * GL renderer string against substrings that mark CPU rasterisers.
 */
#include "render_policy.h"

#include <cctype>
#include <string>

namespace shell {

bool is_software_renderer(std::string_view renderer) {
  std::string text(renderer);
  // std::tolower is undefined for negative values other than EOF, so the char goes through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
                                "basic render driver", "software renderer"})
    if (text.find(name) != std::string::npos) return true;
  return false;
}

Compositing compositing_for(bool has_render_node, std::string_view display_renderer) {
  if (!has_render_node || display_renderer.empty() || is_software_renderer(display_renderer))
    return Compositing::Software;
  return Compositing::Hardware;
}

}  // namespace shell
