// The compiled-in application context: identity, the window "main", security, the capability and
// its runtime authority, the embedded front end and the scripts injected into every page.
// Nothing here is read from a file, the environment or the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capability.h"
#include "embedded_files.h"

namespace vornax {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
};

// Parses "MAJOR.MINOR.PATCH" (no pre-release or build part); throws std::invalid_argument.
SemVer parse_semver(std::string_view text);

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string title;
  std::string url;  // relative to the app's origin
  double min_width = 0, min_height = 0;
  double width = 800, height = 600;  // the shell's defaults, below the minimum
  bool center = false;
  bool resizable = true;
  bool drag_drop_enabled = true;
  // Kept with the window; the WebKitGTK backend has no use for browser arguments and ignores it.
  std::string additional_browser_args;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  bool with_global_api = true;  // inject __APP_HOST__ into every page
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  Capability capability;
  RuntimeAuthority authority;
  const EmbeddedTable* assets = nullptr;
  std::string_view internals_script;               // defines __APP_HOST_INTERNALS__
  std::vector<std::string_view> global_api_scripts;  // core, dialog, fs, opener, shell
  std::string_view tray_icon_png;
  PackageInfo package;
};

// Builds the record; always complete with the compiled-in values.
AppContext build_app_context();

// Body of the context-creation thread.
AppContext run_context_builder();

// Generated page scripts and the tray image (see config/page/ and CMakeLists.txt).
extern const std::string_view kScriptInternals;
extern const std::string_view kScriptCore;
extern const std::string_view kScriptDialog;
extern const std::string_view kScriptFs;
extern const std::string_view kScriptOpener;
extern const std::string_view kScriptShell;
extern const std::string_view kTrayIconPng;

}  // namespace vornax
