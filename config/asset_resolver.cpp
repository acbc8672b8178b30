/*
 * Turns a request path into a decoded file and its content type. The path is percent-decoded,
 * expanded into an ordered list of table keys, and the first key present is decompressed. The type
 * is then judged from the file that was found, by its leading bytes and next by its extension, so
 * a request that falls back to the start page is labelled as that page.
 */
#include "asset_resolver.h"

#include <array>
#include <cstring>
#include <utility>

#include "utf8.h"

namespace vornax {
namespace {

// Value of one hex digit in either case, or -1, which percent_decode takes as a bad escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_bytes(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Signatures of binary formats; text formats are left to the extension.
std::optional<std::string_view> sniff(std::string_view b) {
  using namespace std::string_view_literals;
  // The sv suffix matters: signatures such as the icon's begin with a zero byte, and a view built
  // from a plain C string would stop there, become empty and match any file.
  static const std::array<std::pair<std::string_view, std::string_view>, 11> kMagic{{
      {"\x89PNG\r\n\x1a\n"sv, "image/png"sv},
      {"\xff\xd8\xff"sv, "image/jpeg"sv},
      {"GIF87a"sv, "image/gif"sv},
      {"GIF89a"sv, "image/gif"sv},
      {"\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
      {"wOFF"sv, "font/woff"sv},
      {"wOF2"sv, "font/woff2"sv},
      {"\x00\x61\x73\x6d"sv, "application/wasm"sv},
      {"%PDF-"sv, "application/pdf"sv},
      {"\x1f\x8b"sv, "application/gzip"sv},
      {"PK\x03\x04"sv, "application/zip"sv},
  }};
  for (const auto& [magic, type] : kMagic)
    if (starts_with_bytes(b, magic)) return type;
  // RIFF is a container shared by several formats; bytes 4 to 7 hold a length, so the format name
  // is tested at offset 8.
  if (b.size() >= 12 && starts_with_bytes(b, "RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::string_view type_for_extension(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder name: "/v1.2/notes" has no extension and
  // counts as HTML.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "text/html";
  const std::string_view ext = key.substr(dot + 1);
  static const std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {"css", "text/css"},          {"html", "text/html"},
      {"htm", "text/html"},         {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"json", "application/json"}, {"map", "application/json"},
      {"bin", "application/octet-stream"},
      {"svg", "image/svg+xml"},     {"txt", "text/plain"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"wasm", "application/wasm"},
      {"webmanifest", "application/manifest+json"},
  }};
  // The comparison is case-sensitive, so "PNG" is not found and yields the default.
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "text/html";
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. "%41" becomes "A", while "%4" and "%zz" are copied
    // through character by character.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(text[i]);
  }
  // Repair runs on the finished byte string, because one UTF-8 character may be spread over
  // several escapes.
  return utf8_lossy(raw);
}

std::optional<ServedAsset> resolve_asset(
    const EmbeddedTable& table, std::string_view request_path,
    const std::function<void(std::string_view, std::string_view)>& on_fallback) {
  // One trailing slash is dropped before decoding, so "/docs/" is tried like "/docs", and "/"
  // becomes empty and maps to index.html.
  std::string_view p = request_path;
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  const std::string decoded = percent_decode(p);
  // Removes one leading slash, since the candidates below add their own.
  const std::string rest = decoded.empty()      ? std::string("index.html")
                           : decoded[0] == '/' ? decoded.substr(1)
                                               : decoded;
  const std::array<std::string, 4> candidates{"/" + rest, "/" + rest + ".html",
                                              "/" + rest + "/index.html", "/index.html"};
  // For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (const EmbeddedFile* f = table.lookup(candidates[i])) {
      auto bytes = brotli_decode(f->data, f->size, f->raw_size);
      // A file that is present but does not decode ends the search; later candidates are not tried
      // in its place.
      if (!bytes) return std::nullopt;
      std::string type = content_type_for(f->path, *bytes);
      return ServedAsset{std::string(f->path), std::move(*bytes), std::move(type)};
    }
    // The last candidate has no successor to report, hence the bound.
    if (on_fallback && i + 1 < candidates.size()) on_fallback(candidates[i], candidates[i + 1]);
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view key, std::string_view bytes) {
  // SVG is text, so its extension decides without a look at the bytes.
  if (!ends_with(key, ".svg"))
    if (auto sniffed = sniff(bytes)) return std::string(*sniffed);
  return std::string(type_for_extension(key));
}

}  // namespace vornax
