// UTF-8 helpers shared by the asset resolver, the single-instance guard and the link checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornax {

// Decodes the code point at `pos` of `bytes`: its value and byte length, or nothing when the
// bytes there are not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;
};
std::optional<CodePoint> utf8_next(std::string_view bytes, std::size_t pos);

// Replaces every invalid UTF-8 sequence of `bytes` by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vornax
