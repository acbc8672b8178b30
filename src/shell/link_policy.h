// Which addresses leave the web view: links handed to the system's handler, and navigations the
// web view itself may make.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

// The app's own origin: the embedded asset scheme on a fixed host. Local storage lives per
// origin, so these never change between builds.
inline constexpr std::string_view kAssetScheme = "vornax";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAppOrigin = "vornax://localhost";

// True for an http or https URL with a host, or a mailto URL that names no file to attach; the
// text (and the host, percent-decoded) must be valid UTF-8 without a code point that shows as
// nothing, as a blank or as no agreed glyph (is_unshowable_code_point), so what the user is shown
// is what is opened.
bool is_openable_link(std::string_view url);

// True for a code point of Unicode's space, line and paragraph separators, controls and format
// characters (the ASCII ones included).
bool is_invisible_code_point(std::uint32_t cp);

// True for an invisible code point, a default-ignorable one (the Hangul fillers, the variation
// selectors and the like), the blank Braille pattern U+2800, a private-use code point or a
// noncharacter.
bool is_unshowable_code_point(std::uint32_t cp);

// True for a mailto URL with a header whose name, percent-decoded until nothing changes, after
// any blanks ('+' and every unshowable code point included) and in any case, begins with
// "attach" ("attach=", "attachment=", ...): some mail clients attach the named local file.
bool mailto_attaches_files(std::string_view url);

// True when `uri` lies within the app's own origin.
bool is_app_origin(std::string_view uri);

}  // namespace shell
