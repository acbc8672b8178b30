/*
 * Assembles the application context from compiled-in constants. The order matters in two places:
 * the package record is built from the name and version set earlier, and the authority is resolved
 * from the capability already stored in the context. A malformed version or an unknown permission
 * therefore surfaces as an exception while the context is being built.
 */
#include "app_context.h"

#include <charconv>
#include <stdexcept>

namespace vornax {

// Reads three numbers with a dot before the second and third: "1.5.1" gives {1, 5, 1}, while "1.2"
// throws at the missing second dot.
SemVer parse_semver(std::string_view text) {
  unsigned parts[3] = {0, 0, 0};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') throw std::invalid_argument("bad version: " + std::string(text));
      ++p;
    }
    // A leading zero is allowed only for the number 0 itself.
    if (p != end && *p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9')
      throw std::invalid_argument("bad version: " + std::string(text));
    // from_chars takes no sign or leading space and reports overflow, so "1.-2.3" and an empty
    // part throw too.
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc{}) throw std::invalid_argument("bad version: " + std::string(text));
    p = next;
  }
  // Text left after the third number, such as "-beta", is refused.
  if (p != end) throw std::invalid_argument("bad version: " + std::string(text));
  return {parts[0], parts[1], parts[2]};
}

AppContext build_app_context() {
  AppContext ctx;
  ctx.product_name = "VORNAX08";
  ctx.version = "1.5.1";
  ctx.identifier = "com.quillon.VORNAX08TVK";

  WindowConfig main;
  main.label = "main";
  main.create = true;
  main.title = ctx.product_name;
  main.url = "index.html";
  main.min_width = 1530;
  main.min_height = 865;
  main.center = true;
  main.drag_drop_enabled = false;
  main.additional_browser_args = "--enable-features=WebHID";
  ctx.windows.push_back(std::move(main));

  ctx.capability = main_capability();
  ctx.with_global_api = true;
  ctx.frontend_dist = "../appFile";
  ctx.bundle_icons = {"icons/favicon.png", "icons/favicon.ico"};
  ctx.assets = &embedded_front_end();
  ctx.internals_script = kScriptInternals;
  ctx.global_api_scripts = {kScriptCore, kScriptDialog, kScriptFs, kScriptOpener, kScriptShell};
  ctx.tray_icon_png = kTrayIconPng;
  ctx.package = {ctx.product_name, parse_semver(ctx.version), "", "A configurator for the mouse"};
  ctx.authority = resolve_capability(ctx.capability);
  return ctx;
}

AppContext run_context_builder() { return build_app_context(); }

}  // namespace vornax
