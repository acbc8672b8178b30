/*
 * Walks the entry table of an icon held in memory and returns views into the caller's bytes, which
 * must outlive the result.
 */
#include "icon_set.h"

#include <cstdint>

namespace shell {
namespace {

// Little-endian: bytes 01 02 give 0x0201. It checks no bounds, so callers compare sizes first.
std::uint32_t le(std::string_view b, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

}  // namespace

std::vector<std::string_view> ico_png_images(std::string_view ico) {
  std::vector<std::string_view> out;
  if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return out;
  const std::size_t count = le(ico, 4, 2);
  if (ico.size() < 6 + 16 * count) return out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::size_t size = le(ico, entry + 8, 4);
    const std::size_t offset = le(ico, entry + 12, 4);
    // Testing the offset first keeps the subtraction from wrapping; a bad entry is skipped and the
    // later ones still count.
    if (offset > ico.size() || size > ico.size() - offset) continue;
    const std::string_view data = ico.substr(offset, size);
    if (data.substr(0, kPngSignature.size()) == kPngSignature) out.push_back(data);
  }
  return out;
}

}  // namespace shell
