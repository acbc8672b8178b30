// Resolution of an embedded-asset request to a file of the table, and the content type it goes
// out with. Platform-free: the web-view backend calls it from its scheme handler.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "embedded_files.h"

namespace vornax {

struct ServedAsset {
  std::string key;           // the table key actually served, e.g. "/index.html"
  std::string bytes;         // decoded file
  std::string content_type;  // from the served file, never from the requested path
};

// Percent-decodes `text` as UTF-8; bad escapes stay as they are, invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);

// Resolves a request path (no query, no fragment): "/x" -> "/x", "/x.html", "/x/index.html",
// then "/index.html". `on_fallback`, when given, hears each fallback (missing key, next tried).
// Nothing only when even "/index.html" is absent or a stream fails to decode.
std::optional<ServedAsset> resolve_asset(
    const EmbeddedTable& table, std::string_view request_path,
    const std::function<void(std::string_view missing, std::string_view next)>& on_fallback = {});

// Content type of the file `key` with contents `bytes`: sniffed from the bytes (except for .svg),
// else from the extension; an unknown extension is "text/html".
std::string content_type_for(std::string_view key, std::string_view bytes);

}  // namespace vornax
