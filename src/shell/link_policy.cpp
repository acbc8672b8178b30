#include "link_policy.h"

#include <array>
#include <cctype>
#include <string>

#include "utf8.h"

namespace shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Range {
  std::uint32_t first, last;
};

// Unicode space separators (Zs), line and paragraph separators (Zl, Zp), controls (Cc) and
// format characters (Cf, the bidirectional controls and zero-width characters among them).
constexpr std::array<Range, 25> kInvisible{{
    {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
    {0x3000, 0x3000},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

// Unicode's default-ignorable code points (DerivedCoreProperties.txt), which a renderer shows as
// nothing: the Hangul fillers, the variation selectors, the Mongolian and Khmer invisible marks,
// the combining grapheme joiner, the tags and the reserved ranges kept for more of them. Most of
// the format characters among them are in kInvisible already.
constexpr std::array<Range, 16> kDefaultIgnorable{{
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
}};
constexpr Range kIgnorableTagsAndSelectors{0xE0000, 0xE0FFF};

bool in(const auto& ranges, std::uint32_t cp) {
  for (const auto& r : ranges)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

// Invalid UTF-8, or any code point that a link may not hold.
bool has_unsafe_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto cp = vornax::utf8_next(s, i);
    if (!cp || is_unshowable_code_point(cp->value)) return true;
    i += cp->length;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded_once(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Decoded again and again until nothing changes ("%2561" is "%61" is "a"): some handlers decode
// more than once. Each round that changes the text shortens it, so this ends.
std::string percent_decoded(std::string_view s) {
  std::string text(s);
  for (std::string next = percent_decoded_once(text); next != text; next = percent_decoded_once(text)) text = std::move(next);
  return text;
}

// Without the blanks it begins with: '+' (a query's space) and every code point that shows as
// nothing or as a blank, the ASCII spaces and controls among them.
std::string_view without_leading_blanks(std::string_view s) {
  while (!s.empty()) {
    if (s.front() == '+') {
      s.remove_prefix(1);
      continue;
    }
    const auto cp = vornax::utf8_next(s, 0);
    if (!cp || !is_unshowable_code_point(cp->value)) break;
    s.remove_prefix(cp->length);
  }
  return s;
}

}  // namespace

bool is_invisible_code_point(std::uint32_t cp) { return in(kInvisible, cp); }

bool is_unshowable_code_point(std::uint32_t cp) {
  if (is_invisible_code_point(cp) || in(kDefaultIgnorable, cp)) return true;
  if (cp >= kIgnorableTagsAndSelectors.first && cp <= kIgnorableTagsAndSelectors.last) return true;
  if (cp == 0x2800) return true;  // the blank Braille pattern
  // Private use: no agreed glyph, so the user cannot tell what is there.
  if ((cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD)) return true;
  // Noncharacters: U+FDD0..U+FDEF and the last two code points of every plane.
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

bool mailto_attaches_files(std::string_view url) {
  if (lower(url.substr(0, 7)) != "mailto:") return false;
  const auto query = url.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = url.substr(query + 1);
  while (!rest.empty()) {
    const auto end = rest.find_first_of("&;");
    const std::string_view field = rest.substr(0, end);
    const std::string decoded = percent_decoded(field.substr(0, field.find('=')));
    if (lower(without_leading_blanks(decoded)).rfind("attach", 0) == 0) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

bool is_openable_link(std::string_view url) {
  if (url.empty() || url.size() > 8192 || has_unsafe_text(url)) return false;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lower(url.substr(0, colon));
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty() && !mailto_attaches_files(url);
  if (scheme != "http" && scheme != "https") return false;
  if (rest.substr(0, 2) != "//") return false;
  const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  const auto at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  // A host is decoded before it is looked up: what it stands for must pass the checks too.
  return !host.empty() && host[0] != ':' && !has_unsafe_text(percent_decoded(host));
}

bool is_app_origin(std::string_view uri) {
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace shell
