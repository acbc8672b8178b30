/*
 * Decodes UTF-8 strictly, one code point at a time, and builds on that a lossy copy that advances
 * by the decoded length or, on bad input, by one byte.
 */
#include "utf8.h"

namespace vornax {

std::optional<CodePoint> utf8_next(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xc0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3f);
  }
  // Overlong forms fail here: C0 80 decodes to 0 in two bytes, below 0x80.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
    return std::nullopt;
  return CodePoint{cp, len};
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (const auto cp = utf8_next(s, i)) {
      out.append(s.substr(i, cp->length));
      i += cp->length;
    } else {
      out.append("\xef\xbf\xbd");
      // Stepping a single byte finds the next good start: a cut-off E2 82 gives two replacement
      // marks.
      i += 1;
    }
  }
  return out;
}

}  // namespace vornax
