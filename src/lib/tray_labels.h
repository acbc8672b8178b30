// The label of the tray item "quit" per language code.
#pragma once

#include <string_view>

namespace vornax {

inline constexpr std::string_view kDefaultQuitLabel = "退出";

// Exact, case-sensitive lookup by code length (2, 5 or 7 characters); any other code, the empty
// one included, gets the default label.
std::string_view tray_quit_labels(std::string_view code);

}  // namespace vornax
