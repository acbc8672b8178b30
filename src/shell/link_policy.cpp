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

// Invalid UTF-8, or any code point that shows as nothing or as a break.
bool has_unsafe_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto cp = vornax::utf8_next(s, i);
    if (!cp || is_invisible_code_point(cp->value)) return true;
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

std::string percent_decoded(std::string_view s) {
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

}  // namespace

bool is_invisible_code_point(std::uint32_t cp) {
  for (const auto& r : kInvisible)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

bool mailto_attaches_files(std::string_view url) {
  if (lower(url.substr(0, 7)) != "mailto:") return false;
  const auto query = url.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = url.substr(query + 1);
  while (!rest.empty()) {
    const auto end = rest.find_first_of("&;");
    const std::string_view field = rest.substr(0, end);
    const std::string name = lower(percent_decoded(field.substr(0, field.find('='))));
    if (name.rfind("attach", 0) == 0) return true;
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
  return !host.empty() && host[0] != ':';
}

bool is_app_origin(std::string_view uri) {
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace shell
