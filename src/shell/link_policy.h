// Which addresses leave the web view: links handed to the system's handler, and navigations the
// web view itself may make.
#pragma once

#include <string_view>

namespace shell {

// The app's own origin: the embedded asset scheme on a fixed host. Local storage lives per
// origin, so these never change between builds.
inline constexpr std::string_view kAssetScheme = "vornax";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAppOrigin = "vornax://localhost";

// True for an http or https URL with a host, or a mailto URL; no whitespace or control bytes.
bool is_openable_link(std::string_view url);

// True when `uri` lies within the app's own origin.
bool is_app_origin(std::string_view uri);

}  // namespace shell
